#pragma once

#include "legacyprefs/PVLSheet.h"

// The help sheet about mouse clicks: a text and a close button, which ends it with -1.
class PVLMouseClickHelpController : public PVLSheetModel
{
public:
    QString className() const override { return QStringLiteral("PVLMouseClickHelpController"); }
    PVLSheetDescription description() const override;
    void confirm() override { close(); }
    void close() { cancel(); }
};
