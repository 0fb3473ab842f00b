#pragma once

// Reading what the client sent: the parts of a multipart/form-data body in their order, and
// the pairs of a form-encoded body.

#include "Platform/Http/TestServer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QUrlQuery>

using FormFields = QList<QPair<QString, QString>>;

inline QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// The text parts of a multipart body, by name, in the order they were sent.
inline FormFields multipartFields(const TestRequest& request)
{
    FormFields fields;
    const QByteArray type = headerValue(request.headers, "Content-Type");
    const int at = type.indexOf("boundary=");
    if (at < 0)
        return fields;
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray separator = "--" + boundary;
    qsizetype position = request.body.indexOf(separator);
    while (position >= 0) {
        const qsizetype start = position + separator.size();
        if (request.body.mid(start, 2) == "--")
            break;
        const qsizetype next = request.body.indexOf(separator, start);
        if (next < 0)
            break;
        const QByteArray part = request.body.mid(start, next - start);
        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            const QByteArray headers = part.left(headerEnd);
            QByteArray value = part.mid(headerEnd + 4);
            if (value.endsWith("\r\n"))
                value.chop(2);
            const QRegularExpression name(QStringLiteral("name=\"([^\"]*)\""));
            const auto match = name.match(QString::fromUtf8(headers));
            if (match.hasMatch())
                fields.append({ match.captured(1), QString::fromUtf8(value) });
        }
        position = next;
    }
    return fields;
}

inline QStringList fieldNames(const FormFields& fields)
{
    QStringList names;
    for (const auto& field : fields)
        names.append(field.first);
    return names;
}

inline QString fieldValue(const FormFields& fields, const QString& name)
{
    for (const auto& field : fields) {
        if (field.first == name)
            return field.second;
    }
    return {};
}

// The pairs of an application/x-www-form-urlencoded body.
inline QMap<QString, QString> formFields(const TestRequest& request)
{
    QMap<QString, QString> fields;
    QByteArray body = request.body;
    body.replace('+', ' ');
    const QUrlQuery query(QString::fromUtf8(body));
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        fields.insert(key, value);
    return fields;
}

inline std::vector<TestRequest> requestsTo(const TestServer& server, const QString& path)
{
    std::vector<TestRequest> matching;
    for (const TestRequest& request : server.requests()) {
        if (request.path == path)
            matching.push_back(request);
    }
    return matching;
}

#include <SQLiteCpp/Database.h>

// Makes every write of one kind (INSERT, UPDATE or DELETE) into a table of a store file fail,
// as a full disk would, until lifted: a trigger in the file, so the store meets a real error.
class FailingWrites {
public:
    FailingWrites(const QString& storePath, const QString& table, const char* kind)
        : m_database(storePath.toStdString(), SQLite::OPEN_READWRITE, 5000)
    {
        m_database.exec(std::string("CREATE TRIGGER fail_writes BEFORE ") + kind + " ON " + table.toStdString()
            + " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }
    ~FailingWrites() { m_database.exec("DROP TRIGGER IF EXISTS fail_writes"); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

private:
    SQLite::Database m_database;
};

#include <Platform/UI/AlertController.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/ViewController.h>

// What `controller` or a screen inside it presents, if anything (a screen in a stack may
// present by itself).
inline sv::ViewController* presentedWithin(sv::ViewController* controller)
{
    if (!controller)
        return nullptr;
    if (controller->presentedViewController())
        return controller->presentedViewController();
    for (sv::ViewController* child : controller->childViewControllers()) {
        if (sv::ViewController* presented = presentedWithin(child))
            return presented;
    }
    return nullptr;
}

// The controller shown on top of `root`'s presentations.
inline sv::ViewController* topmostPresented(sv::ViewController* root)
{
    sv::ViewController* top = root;
    while (sv::ViewController* presented = presentedWithin(top))
        top = presented;
    return top;
}

// The alert on top, once it is on screen; null when the top is no alert.
inline sv::AlertController* shownAlert(sv::ViewController* root)
{
    auto* alert = qobject_cast<sv::AlertController*>(topmostPresented(root));
    return alert && alert->isViewLoaded() && alert->view()->isVisible() ? alert : nullptr;
}

// Runs the alert's action with that title, as a click on its button does.
inline bool chooseAlertAction(sv::AlertController* alert, const QString& title)
{
    if (!alert)
        return false;
    for (int index = 0; index < int(alert->actions().size()); ++index) {
        if (alert->actions().at(std::size_t(index)).title == title) {
            alert->triggerAction(index);
            return true;
        }
    }
    return false;
}

// The top screen of the navigation controller on top of `root`'s presentations.
inline sv::ViewController* topScreen(sv::ViewController* root)
{
    sv::ViewController* top = topmostPresented(root);
    if (auto* navigation = qobject_cast<sv::NavigationController*>(top))
        return navigation->topViewController();
    return top;
}
