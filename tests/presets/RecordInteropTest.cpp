// Written records as another JSON reader sees them (python3): valid JSON with the keys in
// the format's order; and a record written by hand in Python reads with its icon intact.

#include "RecordFixtures.h"

#include "PvlWaitUntil.h"

#include <QProcess>

namespace {

class RecordInteropTest : public RecordTest
{
protected:
    // Runs python3 with the arguments; its exit code, standard output in out.
    int python(const QStringList& arguments, QByteArray* out = nullptr)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("python3"), arguments);
        EXPECT_TRUE(process.waitForStarted());
        EXPECT_TRUE(pvlWaitUntil([&] { return process.state() == QProcess::NotRunning; }));
        if (out)
            *out = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    QString folder() const { return homePath() + "/records"; }
};

// One Python run (starting Python is slow on a busy machine): json.tool's command, as
// "python3 -m json.tool FILE" runs it, on every record given; then, for the records named
// by --order, the path of every object in the record (keys joined by "/") with its keys
// in the order Python read them.
const char* kCheckScript = R"(
import json, json.tool, os, sys
args = sys.argv[1:]
split = args.index("--order")
for path in args[:split]:
    sys.argv = ["json.tool", path, os.devnull]
    try:
        json.tool.main()
    except SystemExit as e:
        if e.code:
            print("INVALID " + path)
def walk(pairs, path, out):
    if isinstance(pairs, list) and pairs and all(isinstance(p, tuple) for p in pairs):
        out.append(path + ": " + ",".join(k for k, _ in pairs))
        for k, v in pairs:
            walk(v, path + "/" + k, out)
    elif isinstance(pairs, list):
        for i, v in enumerate(pairs):
            walk(v, path + "[" + str(i) + "]", out)
for path in args[split + 1:]:
    out = []
    walk(json.loads(open(path).read(), object_pairs_hook=list), os.path.basename(path), out)
    print("\n".join(out))
)";

TEST_F(RecordInteropTest, PythonReadsEveryRecordInTheFormatsKeyOrder)
{
    QDir().mkpath(folder());
    QStringList arguments{"-c", kCheckScript};
    for (const RecordFixtures::Case& c : RecordFixtures::cases()) {
        const QString path = folder() + "/" + c.name + ".json";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(write(c.build(*source)));
        arguments << path;
    }
    arguments << "--order" << folder() + "/keyboard_shortcut.json" << folder() + "/key_sequence.json";
    QByteArray out;
    ASSERT_EQ(python(arguments, &out), 0);
    const QStringList lines = QString::fromUtf8(out).trimmed().split('\n');
    EXPECT_FALSE(out.contains("INVALID")) << out.toStdString();
    const QStringList expected = {
        "keyboard_shortcut.json: PVLGestureNotes,PVLTriggerType,PVLTriggerClass,PVLKeyboardShortcutScope,"
        "PVLKeyboardShortcutKeyboardType,PVLUUID,PVLLayoutIndependentChar,PVLShortcutKeyCode,"
        "PVLShortcutModifierKeys,PVLAutoAdaptToKeyboardLayout,PVLAdditionalActions,PVLTriggerConfig",
        "keyboard_shortcut.json/PVLAdditionalActions[0]: PVLPredefinedActionType,PVLPredefinedActionName,"
        "PVLLayoutIndependentActionChar,PVLAutoAdaptActionToKeyboardLayout,PVLShortcutToSend,PVLUUID,PVLOrder",
        "keyboard_shortcut.json/PVLTriggerConfig: PVLLeftRightModifierDifferentiation,PVLTriggerRestrictions",
        "key_sequence.json/PVLKeySequence: PVLPauseAfter,PVLAllowRetrigger,PVLPauseBefore,PVLPauseBetween,"
        "PVLCharactersToDeleteAfterwards,PVLKeyCount,PVLUndoAfterwards,PVLKeySequenceDownKeys,"
        "PVLKeySequenceMixedKeys,PVLKeySequenceUpKeys",
        "key_sequence.json/PVLKeySequence/PVLKeySequenceDownKeys[0]: PVLKEYCharacter,PVLKEYCode,PVLKEYDown,"
        "PVLKEYDownTime,PVLKEYMeta,PVLKEYOrderRelevant,PVLKEYRequired,PVLKEYTime",
    };
    for (const QString& line : expected)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << out.toStdString();
}

// A PNG made and Base64-encoded by Python (its "/" written "_") in a hand-written record.
const char* kHandWrittenRecordScript = R"(
import base64, json, struct, sys, zlib
def png(seed):
    raw = b"".join(b"\x00" + bytes((x * seed + y * 7) % 256 for x in range(3 * 16)) for y in range(16))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
seed = 1
while "/" not in base64.b64encode(png(seed)).decode():
    seed += 1
icon = png(seed)
open(sys.argv[1] + "/icon.png", "wb").write(icon)
record = {"PVLTriggerType": 643, "PVLTriggerClass": "PVLTriggerTypeOtherTriggers", "PVLTriggerName": "from python",
          "PVLIconData": base64.b64encode(icon).decode().replace("/", "_")}
open(sys.argv[1] + "/record.json", "w").write(json.dumps(record, indent=2))
)";

TEST_F(RecordInteropTest, HandWrittenRecordKeepsItsIconByteForByte)
{
    QDir().mkpath(folder());
    ASSERT_EQ(python({"-c", kHandWrittenRecordScript, folder()}), 0);
    QFile record(folder() + "/record.json");
    QFile icon(folder() + "/icon.png");
    ASSERT_TRUE(record.open(QIODevice::ReadOnly) && icon.open(QIODevice::ReadOnly));
    const QByteArray text = record.readAll();
    EXPECT_TRUE(text.contains('_'));
    Gesture* g = read(*source, text);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->gestureConfig(), "from python");
    EXPECT_EQ(g->icondata(), icon.readAll());
    EXPECT_FALSE(QImage::fromData(g->icondata()).isNull());
}

} // namespace
