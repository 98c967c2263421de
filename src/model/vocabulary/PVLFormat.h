#pragma once

#include <QString>
#include <QStringList>

namespace pvl {

// Fills a format of the vocabulary's texts: each "%@" or "%ld" takes the next argument
// (already written as text), in order; "%%" gives "%". A placeholder without an argument
// stays empty. The arguments are inserted as they are, never scanned for placeholders.
QString fillFormat(const QString& format, const QStringList& args);

} // namespace pvl
