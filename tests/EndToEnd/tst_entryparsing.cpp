// The texts the outside entry points take apart: query strings of opened links, notification
// texts and not-found pages, command-line links and shortcuts, and the requests one process
// hands another. Everything here comes from outside and may be hostile.

#include <SkyvaneOptions.h>
#include <TARNAppDelegate.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/Bundle.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/OutsideRequest.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using StringMap = QMap<QString, QString>;
// The alias is needed here: the comma in QMap<QString, QString> would otherwise split the macro's
// argument in two. The declaration lets the type serve as a column that addColumn creates and
// QFETCH reads.
Q_DECLARE_METATYPE(StringMap)

namespace {
// Builds a notification as nested maps: the key and its arguments lie under aps, then alert, while
// custom sits beside aps at the top level.
QVariantMap payload(const QString& locKey, const QVariantList& locArgs, const QVariantMap& custom = {})
{
    QVariantMap alert { { QStringLiteral("loc-key"), locKey } };
    // An empty list leaves loc-args out altogether. A list holding one empty string keeps it, so
    // the rows can tell an absent flight from an empty one.
    if (!locArgs.isEmpty())
        alert.insert(QStringLiteral("loc-args"), locArgs);
    QVariantMap result { { QStringLiteral("aps"), QVariantMap { { QStringLiteral("alert"), alert } } } };
    if (!custom.isEmpty())
        result.insert(QStringLiteral("custom"), custom);
    return result;
}
} // namespace

// Each test is a pair of slots: the one ending in _data fills a table, and Qt Test runs its
// namesake once per row, with QFETCH reading the columns by name. A new case is therefore usually
// just a new row. The rows share the process-wide settings made in initTestCase.
class TestEntryParsing : public QObject {
    Q_OBJECT

private:
    // As a member it outlives every test; the directory is removed when the test object is
    // destroyed.
    QTemporaryDir data;

private slots:
    // Runs once before the first test. The root is moved first, so that whatever later calls look
    // up through ApplicationPaths lies under the temporary directory. A failed check here keeps
    // the tests from running at all.
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(data.path());
        // The check is negated: setup goes on only when the result converts to false.
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(QStringLiteral("http://127.0.0.1:8470/")));
        // The shortcut rows below spell out this identifier as the prefix of their expected types,
        // so the two must change together.
        sv::Bundle::setInfoDictionaryForTesting(
            { { QStringLiteral("CFBundleIdentifier"), QStringLiteral("net.tarnwick.Skyvane") } });
    }

    void queryStringsSplitAtAmpersandsAndEquals_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<StringMap>("pairs");
        QTest::newRow("one pair") << "setmaptype=1" << StringMap { { "setmaptype", "1" } };
        QTest::newRow("a later pair wins") << "a=1&a=2" << StringMap { { "a", "2" } };
        // Splitting has to come before decoding. Decoded first, this text would read "k
        // ey=v&al=ue" and fall into two pairs, "k ey" with "v" and "al" with "ue".
        QTest::newRow("percent-decoded") << "k%20ey=v%26al%3Due" << StringMap { { "k ey", "v&al=ue" } };
        // The part splits into "a", "1" and "2", and just the first two count.
        QTest::newRow("pieces after a second = are ignored") << "a=1=2" << StringMap { { "a", "1" } };
        QTest::newRow("a part without = is skipped") << "flag&a=1" << StringMap { { "a", "1" } };
        QTest::newRow("a trailing & adds nothing") << "a=1&" << StringMap { { "a", "1" } };
        QTest::newRow("empty value") << "a=" << StringMap { { "a", "" } };
        QTest::newRow("nothing") << "" << StringMap {};
        // "%zz" has no hex digits, "%" stands alone, and C3 28 is broken UTF-8, because 28 cannot
        // continue the sequence C3 begins. Such a pair is dropped whole while its neighbours
        // survive: C3 A9 is a valid "é".
        QTest::newRow("a pair whose encoding cannot be removed is skipped")
            << "a=%zz&b=%&c=%C3%28&d=%C3%A9" << StringMap { { "d", QString::fromUtf8("\xc3\xa9") } };
        QTest::newRow("plus is no space") << "a=b+c" << StringMap { { "a", "b+c" } };
        // The value comes out as JSON text; taking that JSON apart is not part of the parser's
        // result.
        QTest::newRow("app link") << "al_applink_data=%7B%22target_url%22%3A%22https%3A%2F%2Fx%2Fflight%2FBA1%22%7D"
                                  << StringMap { { "al_applink_data", "{\"target_url\":\"https://x/flight/BA1\"}" } };
    }

    // Whole maps are compared, so a surplus pair fails the test just as a missing one does.
    void queryStringsSplitAtAmpersandsAndEquals()
    {
        QFETCH(QString, query);
        QFETCH(StringMap, pairs);
        QCOMPARE(TARNAppDelegate::parseQueryString(query), pairs);
    }

    void formatsTakeOnlyTheirArguments_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("text");
        QTest::newRow("in order") << "%@ lands at %@" << QStringList { "BA1", "LHR" } << "BA1 lands at LHR";
        QTest::newRow("by position") << "%2$@ then %1$@" << QStringList { "a", "b" } << "b then a";
        // With one argument, the first placeholder takes "x", the second finds none left and the
        // third points past the end. Both become empty, and the spaces around them stay.
        QTest::newRow("missing arguments are empty") << "%@ and %@ and %3$@" << QStringList { "x" } << "x and  and ";
        // The other directives consume nothing, so the single argument is still there for the %@
        // at the end.
        QTest::newRow("printf directives stay text")
            << "%s %d %n %x %p %@" << QStringList { "ok" } << "%s %d %n %x %p ok";
        QTest::newRow("percent sign") << "100%% on time" << QStringList {} << "100% on time";
        // Positions count from 1. Zero yields empty text, not the first argument.
        QTest::newRow("position zero is nothing") << "[%0$@]" << QStringList { "a" } << "[]";
        QTest::newRow("a lone percent at the end") << "50%" << QStringList {} << "50%";
        // Unlike %3$@ above, which becomes empty, a position this large is not taken as a
        // placeholder and stays as written.
        QTest::newRow("huge position") << "%99999$@!" << QStringList { "a" } << "%99999$@!";
    }

    void formatsTakeOnlyTheirArguments()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, arguments);
        QFETCH(QString, text);
        QCOMPARE(sv::stringWithFormat(format, arguments), text);
    }

    void notificationTextFillsTheKeyWithItsArguments_data()
    {
        QTest::addColumn<QVariantMap>("notification");
        QTest::addColumn<QString>("text");
        QTest::newRow("one argument") << payload("%@ has departed", { "BA123" }) << "BA123 has departed";
        // The fourth placeholder becomes empty although "d" was supplied, which leaves the space
        // after "c" at the end.
        QTest::newRow("at most three arguments") << payload("%@ %@ %@ %@", { "a", "b", "c", "d" }) << "a b c ";
        QTest::newRow("one argument of two placeholders leaves the second empty")
            << payload("%@ from %@", { "BA1" }) << "BA1 from ";
        QTest::newRow("a hostile key reads nothing it was not given")
            << payload("%s%s%s%n %@", { "x" }) << "%s%s%s%n x";
        QTest::newRow("numbers among the arguments are printed") << payload("gate %@", { 12 }) << "gate 12";
        QTest::newRow("no key") << QVariantMap {} << "";
        // A number is turned into text as an argument but not as a key: 5 gives an empty message,
        // not "5".
        QTest::newRow("a key that is no text")
            << QVariantMap { { "aps", QVariantMap { { "alert", QVariantMap { { "loc-key", 5 } } } } } } << "";
    }

    void notificationTextFillsTheKeyWithItsArguments()
    {
        QFETCH(QVariantMap, notification);
        QFETCH(QString, text);
        QCOMPARE(TARNAppDelegate::notificationMessageText(notification), text);
    }

    // The flight comes from loc-args and the page from notfound in the custom part. Without a
    // usable page the result is empty, whatever the flight.
    void notFoundPageNamesTheFlightEncoded_data()
    {
        QTest::addColumn<QVariantMap>("notification");
        QTest::addColumn<QString>("page");
        const QString faq = QStringLiteral("http://127.0.0.1:8470/APPAPIv3/playback/notfoundfaq.php");
        QTest::newRow("flight appended") << payload("k", { "BA123" }, { { "notfound", faq } })
                                         << faq + "?flightno=BA123";
        // Left unencoded, the & would start a second parameter and the # would cut off the rest as
        // a fragment. Encoded, they become %26 and %23 inside the one flightno value.
        QTest::newRow("hostile flight stays one value")
            << payload("k", { "A&adshex=1#x y" }, { { "notfound", faq } }) << faq + "?flightno=A%26adshex%3D1%23x%20y";
        // The page already has a ?, so the flight is joined with & instead.
        QTest::newRow("joins a query the page has")
            << payload("k", { "BA1" }, { { "notfound", faq + "?lang=en" } }) << faq + "?lang=en&flightno=BA1";
        QTest::newRow("no flight, no query") << payload("k", {}, { { "notfound", faq } }) << faq;
        QTest::newRow("an empty flight is left out") << payload("k", { "" }, { { "notfound", faq } }) << faq;
        QTest::newRow("no page") << payload("k", { "BA1" }, { { "flightno", "BA1" } }) << "";
        QTest::newRow("a page that is no text") << payload("k", { "BA1" }, { { "notfound", 3 } }) << "";
    }

    void notFoundPageNamesTheFlightEncoded()
    {
        QFETCH(QVariantMap, notification);
        QFETCH(QString, page);
        QCOMPARE(TARNAppDelegate::notFoundPageURLText(notification), page);
    }

    void commandLineLinksAndShortcutsBecomeRequests_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // In rows that expect a problem, kind and detail are placeholders, since the test returns
        // before looking at them.
        QTest::addColumn<int>("kind"); // -1 none
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("problem");
        using Kind = sv::OutsideRequest::Kind;
        QTest::newRow("nothing") << QStringList {} << -1 << ""
                                 << "";
        QTest::newRow("own scheme") << QStringList { "svskyvane://open?setmaptype=1" } << int(Kind::OpenURL)
                                    << "svskyvane://open?setmaptype=1"
                                    << "";
        // "phone" belongs to --idiom and must not be reported as a stray word.
        QTest::newRow("beta scheme after options")
            << QStringList { "--idiom", "phone", "svskyvanebeta://x" } << int(Kind::OpenURL) << "svskyvanebeta://x"
            << "";
        QTest::newRow("web link is a continued activity") << QStringList { "https://example.org/flight/BA1" }
                                                          << int(Kind::UserActivity) << "https://example.org/flight/BA1"
                                                          << "";
        // A bare name gets the bundle identifier put before it; the next row, already complete,
        // stays as it is.
        QTest::newRow("short shortcut") << QStringList { "--shortcut", "OpenSearch" } << int(Kind::Shortcut)
                                        << "net.tarnwick.Skyvane.OpenSearch"
                                        << "";
        QTest::newRow("full shortcut") << QStringList { "--shortcut=net.tarnwick.Skyvane.OpenAR" }
                                       << int(Kind::Shortcut) << "net.tarnwick.Skyvane.OpenAR"
                                       << "";
        QTest::newRow("two links") << QStringList { "svskyvane://a", "svskyvane://b" } << -1 << ""
                                   << "one link at a time, not \"svskyvane://a\" and \"svskyvane://b\"";
        QTest::newRow("link and shortcut") << QStringList { "svskyvane://a", "--shortcut", "OpenAR" } << -1 << ""
                                           << "a link or a shortcut, not both";
        QTest::newRow("stray word") << QStringList { "flight" } << -1 << ""
                                    << "unexpected argument \"flight\"";
        QTest::newRow("shortcut without a name") << QStringList { "--shortcut" } << -1 << ""
                                                 << "--shortcut needs a value";
        // Both spellings of an option's value are accepted, and neither produces a request or a
        // problem.
        QTest::newRow("location options belong to the configuration")
            << QStringList { "--location", "51.5,-0.1", "--location-nmea=x.nmea" } << -1 << ""
            << "";
    }

    void commandLineLinksAndShortcutsBecomeRequests()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        QFETCH(QString, problem);
        // The program's name goes first, as in argv, so parsing must not treat it as a stray word.
        const SkyvaneOptions options = SkyvaneOptions::parse(QStringList { QStringLiteral("skyvane") } + arguments);
        QCOMPARE(options.problem, problem);
        if (!problem.isEmpty())
            return;
        const std::optional<sv::OutsideRequest> request = options.outsideRequest(sv::Bundle::bundleIdentifier());
        // An absent request is mapped to -1 so that one comparison covers both outcomes.
        QCOMPARE(request ? int(request->kind) : -1, kind);
        if (!request)
            return;
        // The detail column is held against a different field for each kind.
        switch (request->kind) {
        case sv::OutsideRequest::Kind::OpenURL:
            QCOMPARE(request->url.toString(), detail);
            break;
        case sv::OutsideRequest::Kind::Shortcut:
            QCOMPARE(request->shortcutType, detail);
            break;
        case sv::OutsideRequest::Kind::UserActivity:
            QCOMPARE(request->activity.activityType, QString::fromLatin1(sv::UserActivity::kBrowsingWebType));
            QCOMPARE(request->activity.webpageURL.toString(), detail);
            break;
        // No row expects this kind; the case keeps the switch complete.
        case sv::OutsideRequest::Kind::Activate:
            break;
        }
        // What travels to a running window reads back the same.
        const std::optional<sv::OutsideRequest> back = sv::OutsideRequest::fromJson(request->toJson());
        // Must precede the comparison: on failure the macro returns, so an empty optional is not
        // dereferenced.
        QVERIFY(back);
        QCOMPARE(back->toJson(), request->toJson());
    }

    void requestsFromAnotherProcessAreCheckedBeforeUse_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("activation") << QByteArray("{\"kind\":\"activate\"}") << true;
        QTest::newRow("activity") << QByteArray(
            "{\"kind\":\"userActivity\",\"activityType\":\"x\",\"userInfo\":{\"flight\":\"BA1\"}}")
                                  << true;
        QTest::newRow("not JSON") << QByteArray("open BA1") << false;
        QTest::newRow("an array") << QByteArray("[1,2]") << false;
        QTest::newRow("unknown kind") << QByteArray("{\"kind\":\"exec\",\"command\":\"rm\"}") << false;
        // The bracket of the IPv6 host is never closed, so the text is no valid URL.
        QTest::newRow("link that is not one") << QByteArray("{\"kind\":\"openURL\",\"url\":\"http://[::1\"}") << false;
        QTest::newRow("empty link") << QByteArray("{\"kind\":\"openURL\",\"url\":\"\"}") << false;
        QTest::newRow("shortcut without type") << QByteArray("{\"kind\":\"shortcut\"}") << false;
        QTest::newRow("activity without type") << QByteArray("{\"kind\":\"userActivity\"}") << false;
        // This is well-formed JSON of a kind accepted above; what sets it apart is its padding,
        // which takes it past 70,000 bytes.
        QTest::newRow("oversized") << QByteArray("{\"kind\":\"activate\",\"pad\":\"") + QByteArray(70000, 'x') + "\"}"
                                   << false;
    }

    // Checks acceptance alone; what an accepted request contains is compared in the command-line
    // test's round trip.
    void requestsFromAnotherProcessAreCheckedBeforeUse()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, accepted);
        QCOMPARE(sv::OutsideRequest::fromJson(message).has_value(), accepted);
    }
};

QTEST_MAIN(TestEntryParsing)
#include "tst_entryparsing.moc"
