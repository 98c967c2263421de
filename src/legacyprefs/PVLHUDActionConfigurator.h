#pragma once

#include "app/ui/PVLActionSettingsCodecs.h"
#include "legacyprefs/PVLSheet.h"

#include <QColor>

#include <memory>

// The legacy sheet of "Show HUD Overlay" (254): title, detail text, background colour,
// duration and slide direction, read from and written to the row's HUD object with the
// sheet's own defaults (white 0.1 at alpha 0.68, 0.9 s). The colour is kept as its four
// numbers, so a stored colour goes back exactly as read.
class PVLHUDActionConfigurator : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLHUDActionConfigurator");
    static inline const QString kTitle = QStringLiteral("hudTitle");
    static inline const QString kDetail = QStringLiteral("hudDetailText");
    static inline const QString kBackground = QStringLiteral("backgroundColor");
    static inline const QString kDuration = QStringLiteral("showDuration");
    static inline const QString kDirection = QStringLiteral("slideDirection");
    static inline const QString kCharacterPalette = QStringLiteral("showCharacterPalette");

    Gesture* gesture = nullptr;
    QString hudTitle;
    QString hudDetailText;
    PVLColorString::RGBA backgroundColor{};
    double showDuration = 0.9;
    qint64 slideDirection = 0;

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    void loadFromRow(Gesture* row) override;
    // launchPath (the five keys) and action 254.
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    void performAction(const QString& id) override;

    QColor color() const;
    void setColor(const QColor& color);
    PVLHUDSettings settings() const;
    ~PVLHUDActionConfigurator() override { *m_alive = false; }

private:
    QString m_durationText;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
