// The help tree read from the service's reply, and the other applications' list and store pages.

#include <MenuAndAccount/TARNAppsCatalogue.h>
#include <MenuAndAccount/TARNHelpElement.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {
QVariant parse(const char* json)
{
    return QJsonDocument::fromJson(json).toVariant();
}

QVariant fixture(const char* name)
{
    QFile file(QStringLiteral(SKYVANE_FIXTURES_DIR "/MenuAndAccount/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).toVariant() : QVariant();
}
} // namespace

class TestHelpAndApps : public QObject {
    Q_OBJECT

private slots:
    void anIndexOfSectionsPagesAndSubsectionsIsRead()
    {
        const auto index = TARNHelpParser::parseHelpIndex(fixture("help-index.json"));
        QVERIFY(index);
        QCOMPARE(index->title, QString());
        QCOMPARE(index->sections.size(), 2);
        const auto* map = dynamic_cast<const TARNHelpSectionElement*>(index->sections.at(0).get());
        QVERIFY(map);
        QCOMPARE(map->title, QStringLiteral("Map"));
        QCOMPARE(map->content.size(), 3);
        const auto* markers = dynamic_cast<const TARNHelpPageElement*>(map->content.at(0).get());
        QCOMPARE(markers->title, QStringLiteral("Markers"));
        QCOMPARE(markers->URL, QUrl("https://help.example/markers.html"));
        const auto* deeper = dynamic_cast<const TARNHelpSectionElement*>(map->content.at(1).get());
        QCOMPARE(deeper->content.size(), 1);
        QCOMPARE(deeper->content.first()->title, QStringLiteral("Colours"));
        const auto* bad = dynamic_cast<const TARNHelpPageElement*>(map->content.at(2).get());
        QCOMPARE(bad->title, QStringLiteral("Bad address"));
        QVERIFY(!bad->URL.isValid());
        QCOMPARE(index->sections.at(1)->kind(), TARNHelpElement::Kind::Page);
    }

    void onlyAnIndexIsTaken_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("a section at the root") << QByteArray(R"({"type": "SECTION", "content": []})");
        QTest::newRow("no type") << QByteArray(R"({"content": []})");
        QTest::newRow("an array") << QByteArray(R"([{"type": "INDEX"}])");
    }
    void onlyAnIndexIsTaken()
    {
        QFETCH(QByteArray, payload);
        QVERIFY(!TARNHelpParser::parseHelpIndex(QJsonDocument::fromJson(payload).toVariant()));
    }

    void contentsThatAreNotAListGiveNothing()
    {
        QVERIFY(!TARNHelpParser::parseHelpContents(parse(R"({"type": "PAGE"})")));
        QVERIFY(TARNHelpParser::parseHelpContents(parse("[]"))->isEmpty());
    }

    void aDeeplyNestedReplyIsCutRatherThanFollowed()
    {
        QByteArray json = R"({"type": "INDEX", "content": )";
        for (int i = 0; i < 200; ++i)
            json += R"([{"type": "SECTION", "title": "s", "content": )";
        json += "[]";
        for (int i = 0; i < 200; ++i)
            json += "}]";
        json += "}";
        QVERIFY(TARNHelpParser::parseHelpIndex(QJsonDocument::fromJson(json).toVariant()));
    }

    void onlyOtherApplicationsForThisKindOfDeviceAreListed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("groups");
        QTest::newRow("tablet") << TARNAppsCatalogue::deviceKind(false) << QStringList { "Both", "Pad only", "Weather" }
                                << 2;
        QTest::newRow("phone") << TARNAppsCatalogue::deviceKind(true) << QStringList { "Both", "Phone only", "Weather" }
                               << 2;
    }
    void onlyOtherApplicationsForThisKindOfDeviceAreListed()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, names);
        QFETCH(int, groups);
        const QVariant reply = fixture("apps.json");
        const QVariantList filtered = TARNAppsCatalogue::filteredGroups(reply, kind, "net.tarnwick.Skyvane");
        QCOMPARE(filtered.size(), groups);
        QStringList listed;
        for (const QVariant& group : filtered)
            for (const QVariant& app : group.toMap().value("apps").toList())
                listed.append(app.toMap().value("appName").toString());
        QCOMPARE(listed, names);
        QCOMPARE(filtered.first().toMap().value("extra").toInt(), 7);
    }

    void storeTokensComeFromTheConfigurationWithTheSameDefaults()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath("services.json");
        auto configuration = TARNAppsCatalogue::StoreConfiguration::load(QProcessEnvironment(), file);
        QCOMPARE(configuration.affiliateToken, QStringLiteral("7qZx3b"));
        QCOMPARE(configuration.campaignToken, QStringLiteral("TARNApps"));
        QCOMPARE(configuration.providerToken, QStringLiteral("804462"));
        QVERIFY(configuration.storeURL.endsWith("apps/"));

        QFile config(file);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("{\"store-url\": \"https://store.example/app/\", \"store-campaign-token\": \"FromFile\"}");
        config.close();
        QProcessEnvironment environment;
        environment.insert("SKYVANE_STORE_AFFILIATE_TOKEN", "FromEnv");
        configuration = TARNAppsCatalogue::StoreConfiguration::load(environment, file);
        QCOMPARE(configuration.affiliateToken, QStringLiteral("FromEnv"));
        QCOMPARE(configuration.campaignToken, QStringLiteral("FromFile"));
        QCOMPARE(TARNAppsCatalogue::storePageURL(configuration, "284910350"),
            QUrl("https://store.example/app/284910350?at=FromEnv&ct=FromFile&pt=804462"));
    }

    void storePagesAreOnlyMadeForPlainIdentifiersOnUsableHosts_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("made");
        QTest::newRow("https") << "https://store.example/"
                               << "123" << true;
        QTest::newRow("loopback http") << "http://127.0.0.1:8470/web/apps/"
                                       << "123" << true;
        QTest::newRow("remote http") << "http://store.example/"
                                     << "123" << false;
        QTest::newRow("path in the id") << "https://store.example/"
                                        << "../admin" << false;
        QTest::newRow("query in the id") << "https://store.example/"
                                         << "1?x=2" << false;
        QTest::newRow("empty id") << "https://store.example/"
                                  << "" << false;
    }
    void storePagesAreOnlyMadeForPlainIdentifiersOnUsableHosts()
    {
        QFETCH(QString, store);
        QFETCH(QString, id);
        QFETCH(bool, made);
        TARNAppsCatalogue::StoreConfiguration configuration { store, "a", "c", "p" };
        QCOMPARE(TARNAppsCatalogue::storePageURL(configuration, id).isValid(), made);
    }
};

QTEST_GUILESS_MAIN(TestHelpAndApps)
#include "tst_helpandapps.moc"
