#include "ServiceStore.h"
#include "ServiceTestSupport.h"

#include <QHttpMultiPart>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <thread>

using namespace refsvctest;

// The account service: form POSTs to "auth/api/v1.php", accounts in the service's SQLite file with
// salted PBKDF2 hashes.
class TestReferenceAccounts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void accountRequestsAnswerAsTheFormsExpect_data();
    void accountRequestsAnswerAsTheFormsExpect();
    void passwordsWithFormCharactersSurviveTheForm_data();
    void passwordsWithFormCharactersSurviveTheForm();
    void multipartFormsAreReadToo();
    void passwordsAreKeptAsSaltedSlowHashes();
    void hashesOfAnotherRoundCountStillVerify();
    void aStoreWaitsForAnotherServiceWritingTheSameFile();
    void accountsOutliveTheService();
    void signingInRetiresTheDevicesTemporaryAccount();
    void resetRequestsAreRecordedAndAnsweredAlikeForEveryAddress();

private:
    Fetched post(const QList<std::pair<QString, QString>>& fields);
    QUrl accountUrl() const { return m_service->baseUrl().resolved(QUrl(QStringLiteral("account/auth/api/v1.php"))); }

    QTemporaryDir m_folder;
    std::unique_ptr<refsvc::ReferenceService> m_service;
    QNetworkAccessManager m_network;
};

namespace {

constexpr int quickIterations = 1000;

refsvc::ServiceOptions optionsWithStore(const QString& file)
{
    refsvc::ServiceOptions options = fixtureOptions(300);
    options.dataFile = file;
    options.passwordIterations = quickIterations;
    return options;
}

QString responseOf(const Fetched& fetched)
{
    return fetched.json().object().value(QStringLiteral("response")).toString();
}

} // namespace

void TestReferenceAccounts::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_service = std::make_unique<refsvc::ReferenceService>(
        fixtureData(), optionsWithStore(m_folder.filePath(QStringLiteral("service.sqlite"))));
    QVERIFY(m_service->listen());
    QCOMPARE(post({ { "action", "create" }, { "email", "pilot@example.org" }, { "password", "correct horse" },
                      { "uuid", "DEVICE-1" } })
                 .status,
        200);
}

Fetched TestReferenceAccounts::post(const QList<std::pair<QString, QString>>& fields)
{
    const Form form = urlEncodedForm(fields);
    return fetch(m_network, accountUrl(), "POST", form.body, form.contentType);
}

void TestReferenceAccounts::accountRequestsAnswerAsTheFormsExpect_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("response");
    const auto row = [](const char* name, QStringList fields, int status, const char* response) {
        QTest::newRow(name) << fields << status << QString::fromUtf8(response);
    };
    row("login", { "action", "login", "email", "pilot@example.org", "password", "correct horse" }, 200, "Logged in.");
    row("login with the address in capitals",
        { "action", "login", "email", "PILOT@example.org", "password", "correct horse" }, 200, "Logged in.");
    row("login with a wrong password", { "action", "login", "email", "pilot@example.org", "password", "Correct horse" },
        401, "Incorrect email address or password");
    row("login to no account", { "action", "login", "email", "nobody@example.org", "password", "correct horse" }, 401,
        "Incorrect email address or password");
    row("login with the device fields",
        { "action", "login", "email", "pilot@example.org", "password", "correct horse", "uuid", "D", "model", "x86_64",
            "push_token", "abc", "bundle_id", "net.skyvane.app", "device_version", "12", "app_version", "1.0",
            "language", "en-GB", "country", "en_GB" },
        200, "Logged in.");
    row("create an existing account", { "action", "create", "email", "pilot@example.org", "password", "another one" },
        409, "An account with this email address already exists");
    row("create with a short password", { "action", "create", "email", "new@example.org", "password", "short" }, 400,
        "Your password must be at least 8 characters long.");
    row("create with no address", { "action", "create", "email", "pilot", "password", "long enough" }, 400,
        "Please enter a valid e-mail address.");
    row("login without a password", { "action", "login", "email", "pilot@example.org" }, 400,
        "Missing parameter password");
    row("an unknown action", { "action", "delete_everything", "email", "pilot@example.org" }, 400,
        "Parameter action is malformed");
    row("a field given twice",
        { "action", "login", "email", "pilot@example.org", "email", "other@example.org", "password", "x" }, 400,
        "Parameter email is given more than once");
}

void TestReferenceAccounts::accountRequestsAnswerAsTheFormsExpect()
{
    QFETCH(QStringList, fields);
    QFETCH(int, status);
    QFETCH(QString, response);
    QList<std::pair<QString, QString>> pairs;
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
        pairs.append({ fields[i], fields[i + 1] });
    const Fetched fetched = post(pairs);
    QCOMPARE(fetched.status, status);
    QCOMPARE(responseOf(fetched), response);
}

void TestReferenceAccounts::passwordsWithFormCharactersSurviveTheForm_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ampersand and equals") << QStringLiteral("a&b=c&d=e");
    QTest::newRow("plus and percent") << QStringLiteral("100%+sure+");
    QTest::newRow("spaces and quotes") << QStringLiteral(" 'quoted' \"too\" ");
    QTest::newRow("beyond ASCII") << QStringLiteral("Zürich–Ōsaka ✈");
}

void TestReferenceAccounts::passwordsWithFormCharactersSurviveTheForm()
{
    QFETCH(QString, password);
    const QString email = QStringLiteral("form%1@example.org").arg(QString::fromLatin1(QTest::currentDataTag()).size());
    QCOMPARE(post({ { "action", "create" }, { "email", email }, { "password", password } }).status, 200);
    QCOMPARE(post({ { "action", "login" }, { "email", email }, { "password", password } }).status, 200);
    QCOMPARE(post({ { "action", "login" }, { "email", email }, { "password", password.trimmed() + QLatin1Char('x') } })
                 .status,
        401);
}

void TestReferenceAccounts::multipartFormsAreReadToo()
{
    QHttpMultiPart* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : QList<std::pair<QString, QString>> {
             { "action", "login" }, { "email", "pilot@example.org" }, { "password", "correct horse" } }) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(value.toUtf8());
        form->append(part);
    }
    QNetworkReply* reply = m_network.post(QNetworkRequest(accountUrl()), form);
    form->setParent(reply);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(30000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();
    // A body that is no form at all is refused.
    QNetworkRequest request(accountUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* json = m_network.post(request, QByteArray(R"({"action":"login"})"));
    QSignalSpy jsonFinished(json, &QNetworkReply::finished);
    QVERIFY(json->isFinished() || jsonFinished.wait(30000));
    QCOMPARE(json->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    json->deleteLater();
    QCOMPARE(fetch(m_network, accountUrl()).status, 405); // a GET
}

void TestReferenceAccounts::passwordsAreKeptAsSaltedSlowHashes()
{
    QCOMPARE(
        post({ { "action", "create" }, { "email", "twin-a@example.org" }, { "password", "same password" } }).status,
        200);
    QCOMPARE(
        post({ { "action", "create" }, { "email", "twin-b@example.org" }, { "password", "same password" } }).status,
        200);
    refsvc::ServiceStore file(m_folder.filePath(QStringLiteral("service.sqlite")), quickIterations);
    QVERIFY(file.isOpen());
    const QString first = file.passwordHashOf(QStringLiteral("twin-a@example.org")).value_or(QString());
    const QString second = file.passwordHashOf(QStringLiteral("twin-b@example.org")).value_or(QString());
    const QRegularExpression format(
        QStringLiteral("^pbkdf2-sha256\\$(\\d+)\\$([A-Za-z0-9+/=]{24})\\$([A-Za-z0-9+/=]{44})$"));
    QVERIFY2(format.match(first).hasMatch(), qPrintable(first));
    QCOMPARE(format.match(first).captured(1).toInt(), quickIterations);
    QVERIFY(first.section(QLatin1Char('$'), 2, 2) != second.section(QLatin1Char('$'), 2, 2)); // own salts
    QVERIFY(first.section(QLatin1Char('$'), 3, 3) != second.section(QLatin1Char('$'), 3, 3));
    QFile raw(m_folder.filePath(QStringLiteral("service.sqlite")));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(!raw.readAll().contains("same password"));
    // The service's own default is a slow one.
    QVERIFY(refsvc::ServiceStore::defaultPasswordIterations >= 600000);
    QCOMPARE(refsvc::ServiceOptions().passwordIterations, refsvc::ServiceStore::defaultPasswordIterations);
}

void TestReferenceAccounts::hashesOfAnotherRoundCountStillVerify()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rounds.sqlite"));
    {
        refsvc::ServiceStore older(path, 1000);
        older.createAccount(QStringLiteral("old@example.org"), QStringLiteral("kept for years"), {}, fixedNow);
    }
    refsvc::ServiceStore newer(path, 2000);
    QVERIFY(newer.verifyPassword(QStringLiteral("old@example.org"), QStringLiteral("kept for years")));
    QVERIFY(!newer.verifyPassword(QStringLiteral("old@example.org"), QStringLiteral("kept for year")));
    newer.createAccount(QStringLiteral("new@example.org"), QStringLiteral("made today"), {}, fixedNow);
    QVERIFY(newer.passwordHashOf(QStringLiteral("new@example.org"))->startsWith(QLatin1String("pbkdf2-sha256$2000$")));
}

// Two services started by one user share the default store: one that opens or writes it while
// the other is writing waits for it, rather than answering 500 for the request.
void TestReferenceAccounts::aStoreWaitsForAnotherServiceWritingTheSameFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shared.sqlite"));
    refsvc::ServiceStore first(path, 1000);
    QVERIFY(first.isOpen());
    SQLite::Database writer(path.toStdString(), SQLite::OPEN_READWRITE);
    writer.exec("BEGIN EXCLUSIVE");
    std::thread finisher([&writer] {
        // The other service writes for a while: the store must wait that long, not fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writer.exec("COMMIT");
    });
    refsvc::ServiceStore second(path, 1000);
    const auto created
        = second.createAccount(QStringLiteral("late@example.org"), QStringLiteral("waited"), {}, fixedNow);
    finisher.join();
    QVERIFY2(second.isOpen(), qPrintable(second.problem()));
    QVERIFY(created == refsvc::ServiceStore::CreateResult::Created);
    QVERIFY(first.verifyPassword(QStringLiteral("late@example.org"), QStringLiteral("waited")));
}

void TestReferenceAccounts::accountsOutliveTheService()
{
    const QString path = m_folder.filePath(QStringLiteral("service.sqlite"));
    refsvc::ReferenceService restarted(fixtureData(), optionsWithStore(path));
    QVERIFY(restarted.listen());
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("action"), QStringLiteral("login"));
    form.addQueryItem(QStringLiteral("email"), QStringLiteral("pilot@example.org"));
    form.addQueryItem(QStringLiteral("password"), QStringLiteral("correct horse"));
    const refsvc::Reply reply = restarted.replyTo("POST", QStringLiteral("/account/auth/api/v1.php"), {},
        form.toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded");
    QCOMPARE(reply.status, 200);
}

void TestReferenceAccounts::signingInRetiresTheDevicesTemporaryAccount()
{
    const QString temporary = QStringLiteral("temp_0B6E5C4A-1D2F-4E3A-9B8C-7D6E5F4A3B2C_4127704337");
    QCOMPARE(post({ { "action", "create" }, { "email", temporary }, { "password", "Qw3rTy7uI9oP1aS2" } }).status, 200);
    // A wrong temporary password leaves the temporary account alone.
    QCOMPARE(post({ { "action", "login" }, { "email", "pilot@example.org" }, { "password", "correct horse" },
                      { "tmp_email", temporary }, { "tmp_password", "not it" } })
                 .status,
        200);
    refsvc::ServiceStore file(m_folder.filePath(QStringLiteral("service.sqlite")), quickIterations);
    QVERIFY(file.hasAccount(temporary));
    QCOMPARE(post({ { "action", "login" }, { "email", "pilot@example.org" }, { "password", "correct horse" },
                      { "tmp_email", temporary }, { "tmp_password", "Qw3rTy7uI9oP1aS2" } })
                 .status,
        200);
    QVERIFY(!file.hasAccount(temporary));
    QVERIFY(file.hasAccount(QStringLiteral("pilot@example.org")));
}

void TestReferenceAccounts::resetRequestsAreRecordedAndAnsweredAlikeForEveryAddress()
{
    const Fetched known = post({ { "action", "request_reset" }, { "email", "pilot@example.org" } });
    const Fetched unknown = post({ { "action", "request_reset" }, { "email", "stranger@example.org" } });
    QCOMPARE(known.status, 200);
    QCOMPARE(unknown.status, known.status);
    QCOMPARE(unknown.body, known.body);
    refsvc::ServiceStore file(m_folder.filePath(QStringLiteral("service.sqlite")), quickIterations);
    QCOMPARE(file.resetRequestCount(QStringLiteral("pilot@example.org")), 1);
    QCOMPARE(file.resetRequestCount(QStringLiteral("stranger@example.org")), 0);
}

QTEST_MAIN(TestReferenceAccounts)
#include "tst_referenceaccounts.moc"
