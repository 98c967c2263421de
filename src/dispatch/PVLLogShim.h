#pragma once
// Temporary until the logging facility is merged.
#include <QDebug>
#include <QString>
template <typename... Args>
void PVLLog(const QString& tag, const char* format, const Args&... args)
{
    QString text = QString::fromUtf8(format);
    ((text = text.arg(args)), ...);
    qDebug().noquote() << tag << text;
}
