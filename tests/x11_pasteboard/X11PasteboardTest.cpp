// The desktop's clipboard on a real X server (Xvfb): contents other clients set with
// xclip are saved and restored transient by a program on the display, and read back
// unchanged with xclip and xsel; the transient mark is a target of its own.

#include "PasteboardProbeWire.h"
#include "PvlXDisplaySuite.h"

namespace {

using pvl::Pasteboard;
using pvl::PasteboardItem;
using pvl::PasteboardItems;

class X11PasteboardTest : public PvlXDisplaySuite<::testing::Test>
{
protected:
    static void SetUpTestSuite()
    {
        PvlXDisplayOptions options;
        options.windowManager = false;
        startDisplay(options);
        probe = display->startClient(QString::fromUtf8(PVL_PASTEBOARD_PROBE));
        ASSERT_TRUE(probe);
    }
    static void TearDownTestSuite()
    {
        probe = nullptr;
        PvlXDisplaySuite::TearDownTestSuite();
    }
    // Sends a command and waits for its one-line answer.
    static QByteArray command(const QByteArray& line)
    {
        probe->write(line + '\n');
        QByteArray answer;
        pvlWaitUntil([&] {
            answers += probe->readAllStandardOutput();
            const qsizetype end = answers.indexOf('\n');
            if (end < 0)
                return false;
            answer = answers.left(end);
            answers.remove(0, end + 1);
            return true;
        });
        return answer;
    }
    static QByteArray encode(const PasteboardItems& items) { return pvlEncodeProbeItems(items); }
    static PasteboardItems items(const char* name = Pasteboard::kGeneralName)
    {
        return pvlDecodeProbeItems(command(QByteArray("items ") + name).mid(6).split(' '));
    }
    // The items as the selection reader's thread reads them.
    static PasteboardItems itemsRead(const char* name = Pasteboard::kGeneralName)
    {
        return pvlDecodeProbeItems(command(QByteArray("read ") + name).mid(5).split(' '));
    }
    static qint64 changeCount() { return command("count").mid(6).toLongLong(); }
    static std::optional<QString> xclipOut(const QString& target, const QString& selection = "clipboard")
    {
        return display->run("xclip", {"-o", "-selection", selection, "-t", target});
    }
    // Another client owns the clipboard with the data under the target.
    // Returns once the program has seen the new owner: its change count has moved.
    static void ownWithXclip(const QByteArray& data, const QString& target)
    {
        const qint64 before = changeCount();
        QProcess* xclip = display->startClient("xclip", {"-quiet", "-selection", "clipboard", "-t", target});
        ASSERT_TRUE(xclip);
        xclip->write(data);
        xclip->closeWriteChannel();
        ASSERT_TRUE(pvlWaitUntil([&] { return xclipOut(target) == QString::fromUtf8(data).trimmed(); }));
        ASSERT_TRUE(pvlWaitUntil([&] { return changeCount() > before; }));
    }

    static inline QProcess* probe = nullptr;
    static inline QByteArray answers;
};

TEST_F(X11PasteboardTest, HTMLOfAnotherClientIsSavedAndRestoredTransientUnchanged)
{
    const QByteArray html = "<meta charset=\"utf-8\"><b>Fett</b> und <i>schr\xc3\xa4g</i> \xe2\x9c\x93";
    ownWithXclip(html, "text/html");
    const PasteboardItems seen = items();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().types(), QStringList{Pasteboard::kHTML});
    EXPECT_EQ(seen.first().dataForType(Pasteboard::kHTML), html);
    ASSERT_EQ(command("save"), "saved 1");

    // The program borrows the clipboard for a text of its own.
    const qint64 before = changeCount();
    ASSERT_EQ(command("write CLIPBOARD " + encode({PasteboardItem{{Pasteboard::kPlainText, "borrowed \xc3\xa4"}}})),
              "written");
    EXPECT_EQ(display->run("xsel", {"--clipboard", "--output"}), QString::fromUtf8("borrowed \xc3\xa4"));
    EXPECT_EQ(xclipOut("UTF8_STRING"), QString::fromUtf8("borrowed \xc3\xa4"));
    EXPECT_EQ(xclipOut("text/plain;charset=utf-8"), QString::fromUtf8("borrowed \xc3\xa4"));

    ASSERT_EQ(command("transient"), "restored");
    EXPECT_GT(changeCount(), before);
    EXPECT_EQ(xclipOut("text/html"), QString::fromUtf8(html));
    const auto targets = xclipOut("TARGETS");
    ASSERT_TRUE(targets);
    EXPECT_TRUE(targets->split('\n').contains(Pasteboard::kTransientType)) << targets->toStdString();
    EXPECT_TRUE(targets->split('\n').contains("text/html"));
    EXPECT_EQ(xclipOut(Pasteboard::kTransientType), "PVL");
    // Read back by the program itself: the saved item and the mark.
    const PasteboardItems restored = items();
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(restored.first().types(), QStringList({Pasteboard::kHTML, Pasteboard::kTransientType}));
}

TEST_F(X11PasteboardTest, AnotherClientsCopyReadOnTheReadersThreadIsTheSameAsQtsRead)
{
    // The last is larger than one request: the owner hands it over in increments.
    QByteArray large;
    while (large.size() < 3 * 1024 * 1024)
        large += "Zeile " + QByteArray::number(large.size()) + " \xc3\xa4\xe2\x9c\x93\n";
    const struct
    {
        const char* target;
        QByteArray data;
        const char* type;
    } cases[] = {
        {"UTF8_STRING",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         Pasteboard::kPlainText},
        {"text/html", "<b>Fett</b> \xe2\x9c\x93", Pasteboard::kHTML},
        {"application/x-pvl odd;v=1", "odd \xff\xfe bytes", "application/x-pvl odd;v=1"},
        {"UTF8_STRING", large.trimmed(), Pasteboard::kPlainText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + std::to_string(c.data.size()));
        ownWithXclip(c.data, c.target);
        const PasteboardItems read = itemsRead();
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read.first().types(), QStringList{c.type});
        EXPECT_TRUE(read.first().dataForType(c.type) == c.data) << read.first().dataForType(c.type).size();
        EXPECT_EQ(encode(read), encode(items()));
    }
    // The program's own content is read as it is, without the display.
    const PasteboardItems own{PasteboardItem{{Pasteboard::kPlainText, "eigen"}, {Pasteboard::kHTML, "<i>eigen</i>"}}};
    ASSERT_EQ(command("write CLIPBOARD " + encode(own)), "written");
    const PasteboardItems ownRead = itemsRead();
    ASSERT_EQ(ownRead.size(), 1);
    EXPECT_EQ(ownRead.first().dataForType(Pasteboard::kHTML), "<i>eigen</i>");
    EXPECT_EQ(encode(ownRead), encode(items()));
}

TEST_F(X11PasteboardTest, UTF8TextOfAnotherClientReadsAsPlainText)
{
    const QByteArray text = "Gr\xc3\xbc\xc3\x9f"
                            "e \xe2\x9c\x93";
    ownWithXclip(text, "UTF8_STRING");
    const PasteboardItems seen = items();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().types(), QStringList{Pasteboard::kPlainText});
    EXPECT_EQ(seen.first().stringForType(Pasteboard::kPlainText), QString::fromUtf8(text));
}

TEST_F(X11PasteboardTest, OddTargetsAndBadTextOfAnotherClientComeBackAsTheyWere)
{
    // A target name of no table and bytes that are no UTF-8 stay as they are.
    const QByteArray odd = "odd \xff\xfe bytes";
    ownWithXclip(odd, "application/x-pvl odd;v=1");
    const PasteboardItems seen = items();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().types(), QStringList{"application/x-pvl odd;v=1"});
    EXPECT_EQ(seen.first().dataForType("application/x-pvl odd;v=1"), odd);
    ASSERT_EQ(command("save"), "saved 1");
    ASSERT_EQ(command("write CLIPBOARD " + encode({PasteboardItem{{Pasteboard::kPlainText, "x"}}})), "written");
    ASSERT_EQ(command("transient"), "restored");
    QProcess xclip;
    xclip.setProcessEnvironment(display->environment());
    xclip.start("xclip", {"-o", "-selection", "clipboard", "-t", "application/x-pvl odd;v=1"});
    ASSERT_TRUE(pvlWaitUntil([&] { return xclip.state() == QProcess::NotRunning; }));
    EXPECT_EQ(xclip.readAllStandardOutput(), odd);
    // Text that is no UTF-8 reads with replacement characters.
    ownWithXclip("ok \xff", "UTF8_STRING");
    EXPECT_TRUE(items().first().stringForType(Pasteboard::kPlainText).startsWith("ok "));
}

TEST_F(X11PasteboardTest, SeveralItemsOfferTheFirstItemsTypesAndEveryFileInOneList)
{
    const PasteboardItems written = {
        PasteboardItem{{Pasteboard::kFileURL, "file:///tmp/one%20a.txt"}, {Pasteboard::kPlainText, "one"}},
        PasteboardItem{{Pasteboard::kFileURL, "file:///tmp/two.png"}, {Pasteboard::kHTML, "<b>not offered</b>"}},
        PasteboardItem{{Pasteboard::kFileURL, "file:///tmp/three"}},
    };
    ASSERT_EQ(command("write CLIPBOARD " + encode(written)), "written");
    EXPECT_EQ(xclipOut("text/uri-list"), "file:///tmp/one%20a.txt\r\nfile:///tmp/two.png\r\nfile:///tmp/three");
    EXPECT_EQ(xclipOut("UTF8_STRING"), "one");
    const auto targets = xclipOut("TARGETS");
    ASSERT_TRUE(targets);
    EXPECT_FALSE(targets->split('\n').contains("text/html")) << targets->toStdString();
    // Read back: one item per file, the first with the first item's other types.
    const PasteboardItems seen = items();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].types(), QStringList({Pasteboard::kFileURL, Pasteboard::kPlainText}));
    EXPECT_EQ(seen[1], PasteboardItem({{Pasteboard::kFileURL, "file:///tmp/two.png"}}));
    EXPECT_EQ(seen[2], PasteboardItem({{Pasteboard::kFileURL, "file:///tmp/three"}}));
}

TEST_F(X11PasteboardTest, PrimaryIsAPasteboardOfItsOwn)
{
    ASSERT_EQ(command("write PRIMARY " + encode({PasteboardItem{{Pasteboard::kPlainText, "selected"}}})), "written");
    EXPECT_EQ(display->run("xsel", {"--primary", "--output"}), "selected");
    EXPECT_EQ(items(Pasteboard::kPrimaryName).first().stringForType(Pasteboard::kPlainText), "selected");
    EXPECT_NE(xclipOut("UTF8_STRING"), "selected");
}

} // namespace
