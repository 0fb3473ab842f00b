// Runs a fuzz target's entry over every file of its corpus (the seeds and every input that
// once crashed it), so that CI checks them in the ordinary build in a few seconds.

#include "FuzzEntry.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QString corpus = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SKYVANE_FUZZ_CORPUS);
    int inputs = 0;
    for (QDirIterator it(corpus, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        const QByteArray input = file.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
        ++inputs;
    }
    std::printf("%d inputs of %s replayed\n", inputs, qPrintable(corpus));
    return inputs > 0 ? 0 : 1;
}
