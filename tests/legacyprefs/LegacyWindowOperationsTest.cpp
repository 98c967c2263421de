// The window's small operations: saving a row's icons as PNG files, the scripting
// secret in the keychain (never in the log), the documentation links, the information
// windows and the selector popover's seam.

#include "LegacyPrefsTestSupport.h"
#include "PvlRefusingKeychain.h"

#include "PvlLogLines.h"

#include "legacyprefs/PVLLegacyInfoWindow.h"
#include "legacyprefs/PVLLegacySelectorPopover.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "model/Gesture.h"
#include "platform/keychain/Keychain.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

namespace {

QByteArray png(QColor colour)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// What file(1) says of a file.
QString fileType(const QString& path)
{
    QProcess file;
    file.start("file", {"-b", path});
    // A program that cannot start or does not end within 30 seconds gives an empty text, which
    // then fails the caller's comparison with a file type.
    if (!file.waitForFinished(30000))
        return {};
    return QString::fromUtf8(file.readAllStandardOutput()).trimmed();
}

// Records what the window asks of its selector popover.
class RecordingSelector : public PVLLegacySelectorPopover
{
public:
    // Not owned: the list belongs to the test and has to outlive the popover.
    QStringList* calls;
    explicit RecordingSelector(QStringList* c) : calls(c) { }
    void setParentWC(WindowController* p) override { *calls << (p ? "parent" : "no parent"); }
    void setOpeningButton(QWidget* b) override { *calls << "button " + b->objectName(); }
    void setCurrentlySelectedGesture(Gesture*) override { *calls << "row"; }
    void setup() override { *calls << "setup"; }
    void showRelativeToButton(QWidget*) override { *calls << "show"; }
    void close() override { *calls << "close"; }
    bool isShown() const override { return false; }
};

class LegacyWindowOperationsTest : public LoggingLegacyPrefsTest
{
protected:
    void TearDown() override
    {
        // The factory is shared by the process and holds a reference to a test's local list, so it
        // is removed after every test.
        PVLLegacySelectorPopover::factory() = nullptr;
        LoggingLegacyPrefsTest::TearDown();
    }
};

TEST_F(LegacyWindowOperationsTest, SaveIconAsFileWritesEachPictureTheRowHas)
{
    open();
    Gesture* all = PvlRows::addTrigger(*context, global, master, 629, 12);
    all->setIcondata(png(Qt::red));
    all->setIcondata2(png(Qt::green));
    all->setIcondata3(png(Qt::blue));
    Gesture* one = PvlRows::addTrigger(*context, global, master, 629, 12);
    one->setIcondata(png(Qt::red));
    const QString folder = homePath() + "/icons";
    struct Row
    {
        Gesture* row;
        const char* name;
        QStringList expected;
    } rows[] = {
        {all, "name.png", {"name.png", "name_2.png", "name_3.png"}},
        {one, "single.png", {"single.png"}},
    };
    // The chosen name goes to the first picture, and the others get a number before the extension:
    // "name.png" is followed by "name_2.png" and "name_3.png".
    for (const Row& r : rows) {
        desktop.queueSavePanelResponse({true, folder + "/" + r.name});
        wc->saveIconAsFile(r.row);
        advance(0.01);
        EXPECT_EQ(desktop.savePanelsShown().last().fileName, "icon.png");
        // file(1) names each of them a PNG image.
        for (const QString& file : r.expected)
            EXPECT_TRUE(fileType(folder + "/" + file).startsWith("PNG image data, 8 x 8")) << file.toStdString();
    }
    // Three files from the first row and one from the second make 4, so the row with a single
    // picture wrote no numbered extras.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
    // Cancelled: nothing written.
    desktop.queueSavePanelResponse({false, folder + "/other.png"});
    wc->saveIconAsFile(all);
    advance(0.01);
    EXPECT_FALSE(QFile::exists(folder + "/other.png"));
}

TEST_F(LegacyWindowOperationsTest, TheScriptingSecretIsStoredMaskedRemovedWhenEmptyAndNeverLogged)
{
    open();
    QLineEdit* field = wc->sharedScriptingSecretField();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    // A cached value is set first, so the empty value checked after saving shows that the save
    // dropped it.
    delegate->setScriptingSecret("cached");
    field->setText("s3cr3t-value");
    wc->saveSharedScriptingSecret(field);
    EXPECT_EQ(keychain.item("PVLScriptingSharedSecret", "Pivolan"), std::optional<QString>("s3cr3t-value"));
    EXPECT_TRUE(delegate->scriptingSecret().isEmpty());

    // Shown masked when the window opens again.
    wc->showWindow();
    EXPECT_EQ(wc->sharedScriptingSecret(), "s3cr3t-value");

    field->clear();
    wc->saveSharedScriptingSecret(field);
    // An empty field removes the item altogether and does not store an empty text.
    EXPECT_EQ(keychain.item("PVLScriptingSharedSecret", "Pivolan"), std::nullopt);

    PvlRefusingKeychain refusing;
    // This keychain refuses to store, so saving must end in one alert. The working keychain is put
    // back below, before the local one goes out of scope.
    pvl::Keychain::setShared(&refusing);
    field->setText("another");
    wc->saveSharedScriptingSecret(field);
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown().first().messageText, "The scripting secret could not be saved");
    pvl::Keychain::setShared(&keychain);

    const QStringList lines = pvlLoggedMessages(*logger, "PREFS");
    // Finding this line first shows that the log was captured, so the search for secrets below
    // does not pass on an empty list. It covers the refused value as well.
    EXPECT_TRUE(lines.contains("update shared scripting secret"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains("s3cr3t") || line.contains("another")) << line.toStdString();
}

TEST_F(LegacyWindowOperationsTest, DocumentationLinksInformationWindowsAndTheSelectorSeam)
{
    open();
    wc->operations().performAction("showWebserverDocs:");
    wc->operations().performAction("showScriptingDocs:");
    ASSERT_EQ(desktop.openedURLs().size(), 2);
    EXPECT_EQ(desktop.openedURLs()[0].path(), "/docs/webserver.html");
    EXPECT_EQ(desktop.openedURLs()[1].path(), "/docs/scripting_pvl.html");

    for (const QString& name : PVLLegacyInfoWindow::classNames()) {
        PVLLegacyInfoWindow* info = PVLLegacyInfoWindow::open(name);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->objectName(), name);
        EXPECT_TRUE(info->isVisible());
        info->close();
    }

    // A button outside a window only writes the log line.
    QPushButton loose;
    wc->showActionSelectorPopover(&loose);
    EXPECT_TRUE(pvlLoggedMessages(*logger, "NEWUI").contains("NO WINDOW FOR POPUP"));

    QStringList calls;
    PVLLegacySelectorPopover::factory() = [&calls] { return std::make_unique<RecordingSelector>(&calls); };
    // Placed inside the window, unlike the loose button above, so the popover has a window to open
    // in.
    auto* button = new QPushButton(wc->window()->centralWidget());
    button->setObjectName("actionButton");
    wc->showActionSelectorPopover(button);
    // The popover learns its parent and button before it is shown, and gets the row and its setup
    // only afterwards. The exact order is part of the check.
    EXPECT_EQ(calls, QStringList({"parent", "button actionButton", "show", "row", "setup"}));
    // The click that opened it does not take the focus back right away.
    EXPECT_FALSE(wc->window()->canBecomeKeyWindow());
    // The window refuses the focus just after opening the popover and accepts it again once half a
    // second has passed.
    advance(0.5);
    EXPECT_TRUE(wc->window()->canBecomeKeyWindow());
    // Closing the window closes the popover.
    wc->windowWillClose();
    EXPECT_EQ(calls.last(), "close");
}

} // namespace
