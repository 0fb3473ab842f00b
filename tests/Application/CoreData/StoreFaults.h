#pragma once

#include <SQLiteCpp/Database.h>

#include <QString>

// Makes every insert into a table of a store file fail, as a full disk would, until lifted.
// A trigger in the file itself, so the store under test meets a real SQLite error.
class FailingInserts {
public:
    FailingInserts(const QString& storePath, const QString& table)
        : m_database(storePath.toStdString(), SQLite::OPEN_READWRITE, 5000)
        , m_table(table.toStdString())
    {
        m_database.exec("CREATE TRIGGER fail_inserts BEFORE INSERT ON " + m_table
            + " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }
    ~FailingInserts() { m_database.exec("DROP TRIGGER IF EXISTS fail_inserts"); }
    FailingInserts(const FailingInserts&) = delete;
    FailingInserts& operator=(const FailingInserts&) = delete;

private:
    SQLite::Database m_database;
    std::string m_table;
};
