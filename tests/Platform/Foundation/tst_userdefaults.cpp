#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Foundation/Values.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using sv::UserDefaults;

class UserDefaultsTest : public QObject {
    Q_OBJECT

private slots:
    void valuesSurviveARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        {
            UserDefaults defaults(path);
            defaults.setInteger(42, "answer");
            defaults.setBool(false, "flag");
            defaults.setDouble(51.4775, "lat");
            defaults.setObject(QStringLiteral("LHR"), "code");
            defaults.setObject(QVariantMap { { "airports", 3 } }, "metadata-versions");
            defaults.setObject(QVariantList { "a", "b" }, "recentSearchTerms");
            QVERIFY(defaults.synchronize());
        }
        UserDefaults reloaded(path);
        QCOMPARE(reloaded.integerForKey("answer"), 42);
        QVERIFY(reloaded.objectForKey("flag").isValid());
        QCOMPARE(reloaded.boolForKey("flag"), false);
        QCOMPARE(reloaded.doubleForKey("lat"), 51.4775);
        QCOMPARE(reloaded.stringForKey("code"), QStringLiteral("LHR"));
        QCOMPARE(reloaded.dictionaryForKey("metadata-versions").value("airports").toInt(), 3);
        QCOMPARE(reloaded.arrayForKey("recentSearchTerms").size(), 2);
    }

    void absentKeyDiffersFromStoredZero()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("d.json"));
        QVERIFY(!defaults.objectForKey("missing").isValid());
        defaults.setInteger(0, "zero");
        QVERIFY(defaults.objectForKey("zero").isValid());
        QCOMPARE(defaults.integerForKey("zero"), 0);
        defaults.setObject(QVariant(), "zero");
        QVERIFY(!defaults.objectForKey("zero").isValid());
        defaults.setInteger(1, "gone");
        defaults.removeObject("gone");
        QVERIFY(!defaults.objectForKey("gone").isValid());
    }

    void damagedFileIsMovedAsideAndDefaultsStartEmpty()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"kMapType\": 1, truncated");
        file.close();

        UserDefaults defaults(path);
        QVERIFY(!defaults.objectForKey("kMapType").isValid());
        QVERIFY(!QFile::exists(path));
        const QStringList kept = QDir(dir.path()).entryList({ "defaults.json.damaged-*" });
        QCOMPARE(kept.size(), 1);
        QFile aside(dir.filePath(kept.first()));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QVERIFY(aside.readAll().contains("truncated"));

        defaults.setInteger(2, "kMapType");
        QVERIFY(defaults.synchronize());
        QCOMPARE(UserDefaults(path).integerForKey("kMapType"), 2);
    }

    void integerCoercion_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("number") << QVariant(7) << qint64(7);
        QTest::newRow("double truncates") << QVariant(3.9) << qint64(3);
        QTest::newRow("negative double truncates toward zero") << QVariant(-3.9) << qint64(-3);
        QTest::newRow("numeric string") << QVariant("12") << qint64(12);
        QTest::newRow("string with trailing text") << QVariant("  12abc") << qint64(12);
        QTest::newRow("signed string") << QVariant("-5") << qint64(-5);
        QTest::newRow("decimal string") << QVariant("3.7") << qint64(3);
        QTest::newRow("text") << QVariant("abc") << qint64(0);
        QTest::newRow("true") << QVariant(true) << qint64(1);
        QTest::newRow("absent") << QVariant() << qint64(0);
        QTest::newRow("list") << QVariant(QVariantList { 1 }) << qint64(0);
    }

    void integerCoercion()
    {
        QFETCH(QVariant, value);
        QFETCH(qint64, expected);
        QCOMPARE(sv::integerValue(value), expected);
    }

    void boolCoercion_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("YES") << QVariant("YES") << true;
        QTest::newRow("yes") << QVariant("yes") << true;
        QTest::newRow("true") << QVariant("true") << true;
        QTest::newRow("T") << QVariant("T") << true;
        QTest::newRow("1") << QVariant("1") << true;
        QTest::newRow("leading zeros then 7") << QVariant("007") << true;
        QTest::newRow("spaces and sign") << QVariant("  +9") << true;
        QTest::newRow("NO") << QVariant("NO") << false;
        QTest::newRow("false") << QVariant("false") << false;
        QTest::newRow("0") << QVariant("0") << false;
        QTest::newRow("empty") << QVariant("") << false;
        QTest::newRow("number 2") << QVariant(2) << true;
        QTest::newRow("number 0") << QVariant(0) << false;
        QTest::newRow("double 0.5") << QVariant(0.5) << true;
        QTest::newRow("bool false") << QVariant(false) << false;
        QTest::newRow("absent") << QVariant() << false;
    }

    void boolCoercion()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        QCOMPARE(sv::boolValue(value), expected);
    }

    void doubleAndStringCoercion()
    {
        QCOMPARE(sv::doubleValue(QVariant(" 2.5e1x")), 25.0);
        QCOMPARE(sv::doubleValue(QVariant("x")), 0.0);
        QCOMPARE(sv::stringValue(QVariant(12)), QStringLiteral("12"));
        QCOMPARE(sv::stringValue(QVariant(0.1)), QStringLiteral("0.1"));
        QVERIFY(sv::stringValue(QVariant(QVariantList {})).isNull());
    }

    void applicationFoldersAreCreatedUnderTheTestRoot()
    {
        QTemporaryDir dir;
        sv::ApplicationPaths::setRootForTesting(dir.path());
        for (const QString& folder : { sv::ApplicationPaths::documents(), sv::ApplicationPaths::applicationSupport(),
                 sv::ApplicationPaths::caches(), sv::ApplicationPaths::preferences() }) {
            QVERIFY2(folder.startsWith(dir.path()), qPrintable(folder));
            QVERIFY(QDir(folder).exists());
        }
        QVERIFY(sv::ApplicationPaths::documents() != sv::ApplicationPaths::applicationSupport());
        sv::ApplicationPaths::setRootForTesting({});
    }
};

QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_userdefaults.moc"
