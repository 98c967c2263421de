#pragma once

// The fixture of the capture tests: the program's globals of PvlTest, an in-memory
// keychain and pasteboard, notifications recorded by the simulated desktop, and the
// program's log written into the test's home and read back.

#include "PvlTest.h"
#include "PvlWaitUntil.h"
#include "app/PVLLog.h"
#include "app/PVLLogger.h"
#include "app/PVLRegisteredDefaults.h"
#include "capture/PVLImageHostConfiguration.h"
#include "platform/keychain/Keychain.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/sim/SimPasteboard.h"

#include <QDir>
#include <QFile>

class CaptureTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        defaults->registerDefaults(PVLRegisteredDefaults::registrationDictionary(true));
        pvl::Keychain::setShared(&keychain);
        pvl::setGeneralPasteboard(&pasteboard);
        logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
        PVLLogAddLogger(logger);
    }
    void TearDown() override
    {
        PVLLogRemoveLogger(logger);
        PVLImageHostConfiguration::setCurrent(std::nullopt);
        pvl::setGeneralPasteboard(nullptr);
        pvl::Keychain::setShared(nullptr);
        PvlTest::TearDown();
    }
    // Everything logged so far.
    QString log() const
    {
        PVLLogFlush();
        QString text;
        for (const QFileInfo& f : QDir(homePath() + "/Logs").entryInfoList(QDir::Files)) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    QStringList alertTitles() const
    {
        QStringList titles;
        for (const pvl::AlertRequest& a : desktop.alertsShown())
            titles << a.messageText;
        return titles;
    }
    std::optional<QString> item(const char* service) const { return keychain.item(service, "Pivolan"); }

    pvl::InMemoryKeychain keychain;
    pvl::SimPasteboard pasteboard;
    std::shared_ptr<PVLLogger> logger;
};
