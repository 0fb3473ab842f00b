// Reading the live reply, playback chunks and flight paths: good rows become records, bad
// rows are skipped with a log line, and a body that is not the expected JSON fails as a whole.

#include <LiveTraffic/TARNLiveReplyKernel.h>
#include <LiveTraffic/TARNLiveReplyParser.h>

#include <QFile>
#include <QTest>

#include <simdjson.h>

namespace {

QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(SKYVANE_FIXTURES_DIR "/LiveTraffic/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString text(std::string_view view)
{
    return view.data() ? QString::fromUtf8(view.data(), qsizetype(view.size())) : QString();
}

// Writes down everything a kernel reports, in order.
class RecordingSink final : public TARNLiveReplySink {
public:
    QStringList record;

    void planesFound() override { record << QStringLiteral("planes"); }
    void beginGroup(std::string_view flag) override { record << QStringLiteral("group ") + text(flag); }
    void endGroup() override { record << QStringLiteral("end"); }
    void skipGroup(std::string_view flag) override { record << QStringLiteral("skip group ") + text(flag); }
    void entry(std::string_view hex, const TARNPlaneRow& row) override
    {
        record << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                      .arg(text(hex), text(row.type), text(row.route), text(row.reg), text(row.callsign),
                          text(row.squawk), text(row.fltno))
                      .arg(row.latitude, 0, 'g', 17)
                      .arg(row.longitude, 0, 'g', 17)
               << QStringLiteral("%1 %2 %3 %4").arg(row.altitude).arg(row.heading).arg(row.speed).arg(row.mtime);
    }
    void skipRow(std::string_view hex) override { record << QStringLiteral("skip ") + text(hex); }
};

bool runsHere(const char* kernel)
{
    const simdjson::implementation* implementation = simdjson::get_available_implementations()[kernel];
    return implementation && implementation->supported_by_runtime_system();
}

} // namespace

class TestLiveReplyParser : public QObject {
    Q_OBJECT

private slots:
    void goodRowsAreReadAndBadOnesSkipped();
    void everyKernelThisCpuRunsReadsAlike();
    void replyWithoutPlanesSaysSo_data();
    void replyWithoutPlanesSaysSo();
    void bodyThatIsNotAnObjectFails_data();
    void bodyThatIsNotAnObjectFails();
    void textsThatMakeUpNearlyTheWholeReplyAreReadWhole();
    void playbackChunkHoldsSnapshotsByTime();
    void flightPathElementsAreReadByPosition();
};

void TestLiveReplyParser::goodRowsAreReadAndBadOnesSkipped()
{
    const QByteArray body = fixture("live-reply-mixed.json");
    QVERIFY(!body.isEmpty());
    TARNLiveReplyParser parser;
    QString error;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipping the row of \"4CA1B[4-8]\"")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipping the row of \"4CA1B[4-8]\"")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipping the row of \"4CA1B[4-8]\"")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipping the row of \"4CA1B[4-8]\"")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipping the row of \"4CA1B[4-8]\"")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipping visibility flag \"7\"")));
    const TARNPlaneSnapshotPtr reply = parser.parseLiveReply(body, &error);
    QVERIFY2(reply, qPrintable(error));
    QVERIFY(reply->hasPlanes());
    QCOMPARE(parser.skippedRows(), size_t(5));
    QCOMPARE(reply->rowCount(), size_t(3));

    const TARNPlaneRow* ryanair = reply->row("0", "4CA1B2");
    QVERIFY(ryanair);
    QCOMPARE(text(ryanair->type), QStringLiteral("B738"));
    QCOMPARE(text(ryanair->route), QStringLiteral("DUB-LHR"));
    QCOMPARE(text(ryanair->fltno), QStringLiteral("FR12"));
    QCOMPARE(ryanair->latitude, 53.1);
    QCOMPARE(ryanair->mtime, int64_t(1765650000));
    QVERIFY(!ryanair->flightId);

    // Numbers may come as texts; JSON null texts stay null.
    const TARNPlaneRow* aerLingus = reply->row("0", "4CA1B3");
    QVERIFY(aerLingus);
    QCOMPARE(aerLingus->latitude, 53.2);
    QCOMPARE(aerLingus->longitude, -6.3);
    QCOMPARE(aerLingus->altitude, 31000.0);
    QCOMPARE(aerLingus->mtime, int64_t(1765650001));
    QVERIFY(!aerLingus->route.data());
    QVERIFY(!aerLingus->fltno.data());

    QVERIFY(reply->row("12", "A1B2C3"));
    QVERIFY(!reply->row("0", "A1B2C3"));
    QVERIFY(reply->listsHex("A1B2C3"));
    QVERIFY(!reply->listsHex("4CA1B4"));
}

void TestLiveReplyParser::everyKernelThisCpuRunsReadsAlike()
{
    QByteArray body = fixture("live-reply-mixed.json");
    QVERIFY(!body.isEmpty());
    // Escaped texts and numbers as texts take other paths through a kernel.
    body.replace("\"B738\"", "\"B7\\u00338\"");
    const auto read = [&body](const TARNLiveReplyKernel& kernel) {
        RecordingSink sink;
        QByteArray padded = body;
        padded.append(QByteArray(simdjson::SIMDJSON_PADDING, '\0'));
        QByteArray storage(body.size() + qsizetype(simdjson::SIMDJSON_PADDING), Qt::Uninitialized);
        TARNLiveReplyArena arena { storage.data(), size_t(storage.size()), 0 };
        TARNLiveReplyKernelState* state = kernel.create();
        const int code
            = kernel.parseLiveReply(state, padded.constData(), size_t(body.size()), size_t(padded.size()), arena, sink);
        kernel.destroy(state);
        sink.record << QStringLiteral("code %1").arg(code);
        return sink.record;
    };
    const QStringList expected = read(*TARNLiveReplyKernels::portable());
    QVERIFY(expected.contains(QStringLiteral("skip group 7")));
    QVERIFY(expected.filter(QStringLiteral("4CA1B2 B738 DUB-LHR")).size() == 1);
    QString best = QStringLiteral("portable");
    for (const auto& [name, kernel] : { std::pair { "haswell", TARNLiveReplyKernels::haswell() },
             std::pair { "icelake", TARNLiveReplyKernels::icelake() } }) {
        if (!kernel || !runsHere(name))
            continue;
        QCOMPARE(read(*kernel), expected);
        best = QString::fromLatin1(name);
    }
    // The parser takes the widest kernel the CPU runs.
    QCOMPARE(QString::fromLatin1(TARNLiveReplyParser().kernelName()), best);
}

void TestLiveReplyParser::replyWithoutPlanesSaysSo_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hasPlanes");
    QTest::newRow("no key") << QByteArray(R"({"other":{}})") << false;
    QTest::newRow("null") << QByteArray(R"({"planes":null})") << false;
    QTest::newRow("empty list") << QByteArray(R"({"planes":{}})") << true;
}

void TestLiveReplyParser::replyWithoutPlanesSaysSo()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, hasPlanes);
    TARNLiveReplyParser parser;
    QString error;
    const TARNPlaneSnapshotPtr reply = parser.parseLiveReply(body, &error);
    QVERIFY(reply);
    QCOMPARE(reply->hasPlanes(), hasPlanes);
    QCOMPARE(reply->rowCount(), size_t(0));
}

void TestLiveReplyParser::bodyThatIsNotAnObjectFails_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("html") << QByteArray("<html></html>");
    QTest::newRow("array") << QByteArray("[1,2]");
    QTest::newRow("cut short") << QByteArray(R"({"planes":{"0":{"4CA1B2":["B738","DUB)");
}

void TestLiveReplyParser::bodyThatIsNotAnObjectFails()
{
    QFETCH(QByteArray, body);
    TARNLiveReplyParser parser;
    QString error;
    QVERIFY(!parser.parseLiveReply(body, &error));
    QVERIFY(!error.isEmpty());
}

void TestLiveReplyParser::playbackChunkHoldsSnapshotsByTime()
{
    const QByteArray body
        = R"([[1000,{"planes":{"0":{"4CA1B2":["B738","DUB-LHR","EI-ABC","RYR12",53.1,-6.2,32000,95,440,1000,null,"FR12",77]}}}],
                                [1060,{"planes":{"1":{"4CA1B2":["B738","DUB-LHR","EI-ABC","RYR12",53.2,-6.1,32000,95,440,1060,null,"FR12",77]}}}],
                                [1120,null]])";
    TARNLiveReplyParser parser;
    QString error;
    const std::optional<TARNPlaybackChunk> chunk = parser.parsePlaybackReply(body, &error);
    QVERIFY2(chunk, qPrintable(error));
    QCOMPARE(chunk->size(), size_t(3));
    QCOMPARE((*chunk)[0].first, int64_t(1000));
    const TARNPlaneRow* first = (*chunk)[0].second->row("0", "4CA1B2");
    QVERIFY(first);
    QCOMPARE(first->flightId, std::optional<int64_t>(77));
    QVERIFY((*chunk)[1].second->row("1", "4CA1B2"));
    QVERIFY(!(*chunk)[2].second->hasPlanes());
    QVERIFY(!parser.parsePlaybackReply(R"({"planes":{}})", &error));
}

void TestLiveReplyParser::textsThatMakeUpNearlyTheWholeReplyAreReadWhole()
{
    // Texts are unescaped straight into the reply's own block, which holds no more than the
    // reply and the parser's padding: a reply of little but long texts (escaped, so that the
    // unescaped text is shorter than its bytes, and plain), the last at the very end, must fit.
    const QByteArray plain(4000, 'x');
    QByteArray escaped;
    for (int i = 0; i < 500; ++i)
        escaped += "\\u00e9";
    const QByteArray body = "{\"planes\":{\"0\":{\"4CA1B2\":[\"" + plain + "\",\"" + escaped
        + "\",null,\"\",1,2,3,4,5,6,\"" + plain + "\",\"" + plain + "\"]}}}";
    TARNLiveReplyParser parser;
    QString error;
    const TARNPlaneSnapshotPtr reply = parser.parseLiveReply(body, &error);
    QVERIFY2(reply, qPrintable(error));
    const TARNPlaneRow* row = reply->row("0", "4CA1B2");
    QVERIFY(row);
    QCOMPARE(text(row->type), QString::fromLatin1(plain));
    QCOMPARE(text(row->route), QString(500, QChar(0xe9)));
    QVERIFY(!row->reg.data());
    QVERIFY(row->callsign.data() && row->callsign.empty());
    QCOMPARE(text(row->squawk), QString::fromLatin1(plain));
    QCOMPARE(text(row->fltno), QString::fromLatin1(plain));
}

void TestLiveReplyParser::flightPathElementsAreReadByPosition()
{
    TARNLiveReplyParser parser;
    QString error;
    bool hasPath = false;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipping a flight-path position")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipping a flight-path position")));
    const auto path = parser.parseFlightPathReply(
        R"({"path":[[51.1,-0.2,"35000",450,1765650000],[51.0,-0.3,34000],[51.0,"west",34000,440,1765649940],[50.9,-0.4,33000,"430","1765649880"]]})",
        &hasPath, &error);
    QVERIFY2(path, qPrintable(error));
    QVERIFY(hasPath);
    QCOMPARE(path->size(), size_t(2));
    QCOMPARE((*path)[0].altitude, 35000.0);
    QCOMPARE((*path)[1].time, int64_t(1765649880));
    QCOMPARE(parser.skippedRows(), size_t(2));

    const auto none = parser.parseFlightPathReply(R"({"other":[]})", &hasPath, &error);
    QVERIFY(none);
    QVERIFY(!hasPath);
}

QTEST_GUILESS_MAIN(TestLiveReplyParser)
#include "tst_livereplyparser.moc"
