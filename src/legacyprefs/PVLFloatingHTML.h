#pragma once

#include "actions/PVLFloatingWebViewSettings.h"
#include "legacyprefs/PVLSheet.h"

#include <memory>

// The sheet of "Show Floating WebView/HTML Menu" (action 249): what the floating web
// window loads (a URL or path, or HTML typed here), its name, size and window options,
// and the shared secret scripting calls from floating web windows must carry. It reads
// and writes the settings through PVLFloatingWebViewSettings, keeps the position keys
// only the action form edits, and saves the store after writing the row. Showing the
// secret creates one when the keychain has none, also when the sheet is cancelled.
class PVLFloatingHTML : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLFloatingHTML");
    static inline const QString kSharedSecret = QStringLiteral("sharedSecret");
    static inline const QString kSecretStatus = QStringLiteral("secretStatus");

    PVLFloatingHTML();
    ~PVLFloatingHTML() override;

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    // initWithGesture: the properties from the row, then windowDidLoad.
    void loadFromRow(Gesture* row) override;
    // save: the row in the current format, then the store saved.
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    bool isFieldEnabled(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;

    // Shows the stored secret, or makes, stores and shows a new one.
    void windowDidLoad();
    // Stores the secret at once (Cancel does not undo it); an empty one is refused and the
    // stored one shown again; a failed write is reported in the sheet.
    void saveSharedScriptingSecret(const QString& secret);

    // ---- properties (the settings hold url, name, size, flags and the HTML)
    PVLFloatingWebViewSettings settings;
    bool openUrlsWithPrefixInSystemBrowser = false;
    QString browserURLPrefix;
    bool useCustomUserAgent = false;
    QString customUserAgent;
    QString sharedSecret;
    QString secretStatus;

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
