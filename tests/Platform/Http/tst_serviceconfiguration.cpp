#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace sv;
using Host = ServiceConfiguration::Host;

class TestServiceConfiguration : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;

    QString writeConfig(const QByteArray& json)
    {
        const QString path = m_root.filePath(QStringLiteral("services.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(json);
        return path;
    }

private slots:
    void initTestCase() { ApplicationPaths::setRootForTesting(m_root.path()); }

    void defaultsPointAtTheLocalReferenceService()
    {
        ServiceConfiguration configuration;
        QCOMPARE(configuration.appAPIBaseURL(), QStringLiteral("http://127.0.0.1:8470/"));
        QCOMPARE(configuration.webAPIURL(), QStringLiteral("http://127.0.0.1:8470/api.php"));
    }

    void oneServiceUrlSetsEveryHost()
    {
        ServiceConfiguration configuration;
        QVERIFY(!configuration.configure(
            { QStringLiteral("skyvane"), QStringLiteral("--service"), QStringLiteral("http://127.0.0.1:5000") },
            QProcessEnvironment(), QString()));
        QCOMPARE(configuration.appAPIBaseURL(), QStringLiteral("http://127.0.0.1:5000/"));
        QCOMPARE(configuration.webAPIURL(), QStringLiteral("http://127.0.0.1:5000/api.php"));
        QCOMPARE(configuration.flightStatusURL(), QStringLiteral("http://127.0.0.1:5000/flightstatus"));
        QCOMPARE(configuration.accountURL(), QStringLiteral("http://127.0.0.1:5000/account/"));
        QCOMPARE(configuration.websiteURL(), QStringLiteral("http://127.0.0.1:5000/web"));
        QCOMPARE(configuration.forumURL(), QStringLiteral("http://127.0.0.1:5000/forum/"));
        QCOMPARE(configuration.alertServerBaseURL(), QStringLiteral("http://127.0.0.1:5000/"));
    }

    void commandLineBeatsEnvironmentBeatsConfigFile()
    {
        const QString file
            = writeConfig("{\"service\": \"https://file.example/\", \"forum-url\": \"https://forum.example/x\"}");
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("SKYVANE_SERVICE_URL"), QStringLiteral("https://env.example"));
        environment.insert(QStringLiteral("SKYVANE_ACCOUNT_URL"), QStringLiteral("https://account.example"));
        ServiceConfiguration configuration;
        QVERIFY(!configuration.configure(
            { QStringLiteral("--web-api-url=https://cli.example/api.php") }, environment, file));
        QCOMPARE(configuration.webAPIURL(), QStringLiteral("https://cli.example/api.php"));
        QCOMPARE(configuration.accountURL(), QStringLiteral("https://account.example/"));
        QCOMPARE(configuration.appAPIBaseURL(), QStringLiteral("https://env.example/"));
        // The environment's base replaces every host the file set.
        QCOMPARE(configuration.forumURL(), QStringLiteral("https://env.example/forum/"));
    }

    void plainHttpIsOnlyForLoopback_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("loopback v4") << "http://127.0.0.1:8470/" << true;
        QTest::newRow("loopback v4 range") << "http://127.0.0.2/" << true;
        QTest::newRow("loopback v6") << "http://[::1]:8470/" << true;
        QTest::newRow("localhost") << "http://localhost:8470/" << true;
        QTest::newRow("https anywhere") << "https://api.example.com/" << true;
        QTest::newRow("http remote") << "http://api.example.com/" << false;
        QTest::newRow("http lan") << "http://192.168.1.4/" << false;
        QTest::newRow("http localhost lookalike") << "http://localhost.example.com/" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/" << false;
        QTest::newRow("not a url") << "not a url" << false;
    }

    void plainHttpIsOnlyForLoopback()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        ServiceConfiguration configuration;
        const auto problem
            = configuration.configure({ QStringLiteral("--service"), url }, QProcessEnvironment(), QString());
        QCOMPARE(!problem.has_value(), accepted);
        if (!accepted) {
            QVERIFY(problem->contains(url));
            QCOMPARE(configuration.appAPIBaseURL(), QStringLiteral("http://127.0.0.1:8470/"));
        }
    }

    void refusalExplainsWhy()
    {
        const auto problem = ServiceConfiguration::problemWithURL(QStringLiteral("http://api.example.com/"));
        QVERIFY(problem);
        QVERIFY(problem->contains(QStringLiteral("https")));
        QVERIFY(problem->contains(QStringLiteral("loopback")));
    }

    void onlyPagesOfConfiguredHostsCountAsTheService_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("service");
        QTest::newRow("application API page") << "http://127.0.0.1:8470/APPAPIv2/TARNPoll/page.php?id=1" << true;
        QTest::newRow("secure web site page") << "https://www.example.com/help/1" << true;
        QTest::newRow("same host, another port") << "http://127.0.0.1:8471/page" << false;
        QTest::newRow("same host, another scheme") << "https://127.0.0.1:8470/page" << false;
        QTest::newRow("plain http to the web site") << "http://www.example.com/help/1" << false;
        QTest::newRow("another host") << "https://evil.example.net/" << false;
        QTest::newRow("credentials smuggled in") << "https://user@www.example.com/" << false;
        QTest::newRow("host name differing in case") << "https://WWW.Example.com/x" << true;
        QTest::newRow("a file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("nothing") << "" << false;
    }

    void onlyPagesOfConfiguredHostsCountAsTheService()
    {
        QFETCH(QString, url);
        QFETCH(bool, service);
        ServiceConfiguration configuration;
        QVERIFY(!configuration.setServiceURL(QStringLiteral("http://127.0.0.1:8470/")));
        QVERIFY(!configuration.setURL(Host::Website, QStringLiteral("https://www.example.com")));
        QCOMPARE(configuration.isServiceURL(QUrl(url)), service);
    }

    void brokenConfigFileIsReported()
    {
        ServiceConfiguration configuration;
        const auto problem = configuration.configure({}, QProcessEnvironment(), writeConfig("[1,2"));
        QVERIFY(problem);
    }
};

QTEST_GUILESS_MAIN(TestServiceConfiguration)
#include "tst_serviceconfiguration.moc"
