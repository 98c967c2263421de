// Runs a fuzz target over files and folders of inputs once (the corpus regression of the
// test suite, in builds without the fuzzing engine): each file is one input. Exits with
// the number of unreadable paths; a finding aborts, naming the input first.
//
// "-mutate=N" first (with "-seed=S", default 1) runs N more inputs made from the given
// ones by random byte changes, cuts and splices, without coverage guidance: a quick
// search for crashes and hangs where clang's fuzzer is not at hand. Each input is written
// to "pvl-fuzz-last-input" in the working folder before it runs: after a crash or a hang
// it holds the input that caused it.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    // The initialiser is optional (a weak symbol): targets that define it get it called.
    // Where the target defining it is compiled in the same batch, the compiler sees the
    // definition and calls the check needless; it is not, for the other targets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Waddress"
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
#pragma GCC diagnostic pop
    QStringList files;
    int bad = 0;
    long long mutations = 0;
    unsigned seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-mutate=", 8) == 0) {
            mutations = std::atoll(argv[i] + 8);
            continue;
        }
        if (std::strncmp(argv[i], "-seed=", 6) == 0) {
            seed = unsigned(std::atoll(argv[i] + 6));
            continue;
        }
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(path).isDir()) {
            QStringList inside;
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                inside << it.next();
            inside.sort();
            files << inside;
        } else if (QFileInfo(path).isFile()) {
            files << path;
        } else {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            ++bad;
        }
    }
    QList<QByteArray> inputs;
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            ++bad;
            continue;
        }
        const QByteArray bytes = f.readAll();
        std::fprintf(stderr, "input %s\n", qPrintable(path));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        inputs << bytes;
    }
    std::fprintf(stderr, "%lld inputs ran\n", static_cast<long long>(files.size()));
    if (mutations > 0 && !inputs.isEmpty()) {
        std::mt19937 random(seed);
        const auto pick = [&](qsizetype n) { return n > 0 ? qsizetype(random() % quint64(n)) : 0; };
        for (long long m = 0; m < mutations; ++m) {
            QByteArray bytes = inputs[pick(inputs.size())];
            for (int changes = 1 + int(random() % 8); changes > 0; --changes) {
                switch (random() % 6) {
                case 0: // a byte changed
                    if (!bytes.isEmpty())
                        bytes[pick(bytes.size())] = char(random());
                    break;
                case 1: // a run removed
                    if (!bytes.isEmpty())
                        bytes.remove(pick(bytes.size()), 1 + pick(16));
                    break;
                case 2: // a run repeated
                    if (!bytes.isEmpty()) {
                        const qsizetype at = pick(bytes.size());
                        bytes.insert(at, bytes.mid(at, 1 + pick(32)).repeated(1 + int(pick(64))));
                    }
                    break;
                case 3: // cut off
                    bytes.truncate(pick(bytes.size() + 1));
                    break;
                case 4: { // spliced with another input
                    const QByteArray& other = inputs[pick(inputs.size())];
                    bytes = bytes.left(pick(bytes.size() + 1)) + other.mid(pick(other.size() + 1));
                    break;
                }
                default: { // a special byte
                    static const char special[] = {'\0', '\xff', '{', '}', '"', '\\', '%', '\n', ':', '[', ']'};
                    bytes.insert(pick(bytes.size() + 1), special[random() % sizeof(special)]);
                }
                }
            }
            QFile last(QStringLiteral("pvl-fuzz-last-input"));
            if (last.open(QIODevice::WriteOnly | QIODevice::Truncate))
                last.write(bytes);
            last.close();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            if ((m + 1) % 1000 == 0)
                std::fprintf(stderr, "%lld mutations ran\n", m + 1);
        }
        std::fprintf(stderr, "%lld mutations ran\n", mutations);
    }
    return bad;
}
