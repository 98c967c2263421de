#pragma once

namespace pvl {

// Adds the certificate authorities that OpenSSL's own variables name to the default TLS
// configuration: SSL_CERT_FILE (a PEM bundle) and SSL_CERT_DIR (folders of PEM files,
// separated by ':'). Qt reads only the system's folders, so without this a company's or
// a test's own authority, which curl and other programs trust through these variables,
// would not be trusted here. The system's authorities stay trusted. Returns the number
// of authorities added that the system does not trust already; 0 leaves the
// configuration as it was.
int addCertificateAuthoritiesFromEnvironment();

} // namespace pvl
