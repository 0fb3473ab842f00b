#include <Platform/Device/LoopingSound.h>

#include <QTest>

#include <cmath>

// The looped sound: the bytes the output reads run round the sound the right number of times,
// and the seasonal loop shipped with the application decodes and keeps its state.
class TestLoopingSound : public QObject {
    Q_OBJECT

private slots:
    void outputReadsTheSoundRoundAndRound_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<int>("loops");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("once, from the start") << qint64(0) << qint64(10) << 0 << QByteArray("abcd");
        QTest::newRow("twice across the seam") << qint64(2) << qint64(4) << 1 << QByteArray("cdab");
        QTest::newRow("twice, to the end") << qint64(6) << qint64(10) << 1 << QByteArray("cd");
        QTest::newRow("played out") << qint64(8) << qint64(4) << 1 << QByteArray();
        QTest::newRow("for ever") << qint64(3) << qint64(9) << -1 << QByteArray("dabcdabcd");
    }

    void outputReadsTheSoundRoundAndRound()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, length);
        QFETCH(int, loops);
        QFETCH(QByteArray, bytes);
        QCOMPARE(sv::LoopingSound::loopedBytes("abcd", offset, length, loops), bytes);
    }

    void seasonalLoopDecodesAndKeepsItsState()
    {
        auto sound = sv::LoopingSound::fromFile(
            qEnvironmentVariable("SKYVANE_RESOURCES_DIR") + QStringLiteral("/santa_loop.aiff"));
        QVERIFY(sound);
        QCOMPARE(sound->sound().sampleRate, 22050);
        QVERIFY(std::abs(sound->sound().duration() - 4.0) < 0.01);
        sound->setNumberOfLoops(-1);
        sound->prepareToPlay();
        sound->play();
        QVERIFY(sound->isPlaying());
        sound->stop();
        QVERIFY(!sound->isPlaying());
        QVERIFY(!sv::LoopingSound::fromFile(
            qEnvironmentVariable("SKYVANE_RESOURCES_DIR") + QStringLiteral("/markers.json")));
    }
};

QTEST_GUILESS_MAIN(TestLoopingSound)
#include "tst_loopingsound.moc"
