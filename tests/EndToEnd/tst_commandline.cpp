#include <SkyvaneOptions.h>

#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void optionsAreReadOrRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("idiom"); // -1 none, 0 phone, 1 tablet
        QTest::addColumn<int>("provider"); // -1 none
        QTest::addColumn<bool>("help");
        QTest::addColumn<QString>("problem");
        QTest::newRow("nothing") << QStringList {} << -1 << -1 << false << QString();
        QTest::newRow("phone, vector map")
            << QStringList { "--idiom", "phone", "--provider", "1" } << 0 << 1 << false << QString();
        QTest::newRow("inline values") << QStringList { "--idiom=tablet", "--provider=0" } << 1 << 0 << false
                                       << QString();
        QTest::newRow("service hosts are left to the configuration")
            << QStringList { "--service", "http://127.0.0.1:8470/", "--forum-url", "http://127.0.0.1:1/" } << -1 << -1
            << false << QString();
        QTest::newRow("base-map templates are left to the map configuration")
            << QStringList { "--map-tiles-satellite", "http://127.0.0.1:9/{z}/{x}/{y}.png", "--map-tiles-standard=x" }
            << -1 << -1 << false << QString();
        QTest::newRow("Qt's own options pass")
            << QStringList { "-platform", "xcb", "--help" } << -1 << -1 << true << QString();
        QTest::newRow("unknown provider") << QStringList { "--provider", "3" } << -1 << -1 << false
                                          << QStringLiteral("--provider takes 0 or 1, not \"3\"");
        QTest::newRow("unknown idiom") << QStringList { "--idiom", "watch" } << -1 << -1 << false
                                       << QStringLiteral("--idiom takes phone or tablet, not \"watch\"");
        QTest::newRow("missing value") << QStringList { "--service" } << -1 << -1 << false
                                       << QStringLiteral("--service needs a value");
        QTest::newRow("unknown option") << QStringList { "--fly" } << -1 << -1 << false
                                        << QStringLiteral("unknown option --fly");
    }

    void optionsAreReadOrRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, idiom);
        QFETCH(int, provider);
        QFETCH(bool, help);
        QFETCH(QString, problem);
        const SkyvaneOptions options = SkyvaneOptions::parse(QStringList { QStringLiteral("skyvane") } + arguments);
        QCOMPARE(options.problem, problem);
        if (!problem.isEmpty())
            return;
        QCOMPARE(options.help, help);
        QCOMPARE(options.idiom.has_value() ? (*options.idiom == sv::UserInterfaceIdiom::Phone ? 0 : 1) : -1, idiom);
        QCOMPARE(options.provider.has_value() ? int(settingNumber(*options.provider)) : -1, provider);
    }

    void helpNamesEveryOption()
    {
        const QString help = SkyvaneOptions::helpText();
        for (const char* option : { "--service", "--idiom", "--provider", "--help", "--data-dir", "--app-api-url" })
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
