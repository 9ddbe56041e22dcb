#pragma once

#include "AppFolders.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>
#include <variant>

// The user preferences: one JSON object in one file, read once, rewritten whole
// on every change. Values keep their JSON type, so a getter of the wrong type
// reads nothing rather than a converted value; a number is a number however it
// is written, so the integer getters take a whole value written as 4.0 or 4e0
// and the floating one any number. Keys the application does not know, and
// values of other types, are written back as they were read, in the same order.
//
// The preferences never fail: a missing file reads as empty, a damaged one as
// what can be read of it key by key (a key or value with bytes that are not
// UTF-8 reads as absent), and a write that fails leaves the value in memory for
// the rest of the run. A file of which nothing can be read (not a JSON object,
// not a regular file) is moved to "preferences.json.unreadable" before the
// first write replaces it.
//
// A symbolic link to a regular file of the user's (as dotfile managers keep
// settings) is read and written through: the file it leads to is replaced
// atomically beside itself, and the link stays. Any other link is not
// followed, like a damaged file.
//
// Which preferences exist, with their types and defaults, is PreferenceTable's
// business (read them through Preferences.h); this store holds any JSON value.
// Main thread only.
class PreferencesStore : public QObject {
    Q_OBJECT

public:
    explicit PreferencesStore(QString path = AppFolders::preferencesFile(), QObject *parent = nullptr);

    // The store of the application's preferences file, made on first use.
    static PreferencesStore &standard();

    [[nodiscard]] const QString &path() const { return m_path; }

    [[nodiscard]] std::optional<QString> string(const QString &key) const;
    // A whole number within qint64's range: 30 and 30.0 are, 2.5 is not.
    [[nodiscard]] std::optional<qint64> integer(const QString &key) const;
    // Any number: 30 reads as 30.0.
    [[nodiscard]] std::optional<double> floating(const QString &key) const;
    [[nodiscard]] std::optional<bool> boolean(const QString &key) const;
    // An array of whole numbers within qint64's range.
    [[nodiscard]] std::optional<QList<qint64>> integerArray(const QString &key) const;

    // A setter that changes nothing writes nothing.
    void setString(const QString &key, const QString &value);
    void setInteger(const QString &key, qint64 value);
    // JSON cannot hold NaN or infinities: those stay in memory and are saved as null.
    void setFloating(const QString &key, double value);
    void setBoolean(const QString &key, bool value);
    void setIntegerArray(const QString &key, const QList<qint64> &value);
    void remove(const QString &key);

    // Any value as JSON: undefined when the key is absent. Setting an
    // undefined value removes the key; one equal to the stored value writes
    // nothing. Whole numbers are written as integers, as setInteger does.
    [[nodiscard]] QJsonValue json(const QString &key) const;
    void setJson(const QString &key, const QJsonValue &value);

    // Runs `change` with writes held back, then writes the file once if anything
    // changed, so that related keys reach the disk together.
    template<typename Change> void update(Change &&change)
    {
        ++m_holds;
        const Release release { this };
        std::forward<Change>(change)();
    }

Q_SIGNALS:
    // A key's value changed in memory (the file follows at once, or when an
    // update ends).
    void changed(const QString &key);

private:
    // A value of a type the application does not read, as compact JSON text.
    struct Kept {
        QByteArray json;
        bool operator==(const Kept &) const = default;
    };
    using Value = std::variant<QString, qint64, double, bool, QList<qint64>, Kept>;
    struct Entry {
        QString key;
        Value value;
    };
    struct Release {
        PreferencesStore *store;
        ~Release() { store->releaseHold(); }
    };

    void read();
    void write() const;
    [[nodiscard]] static bool holdsMark(const Value &value);
    void set(const QString &key, Value value);
    void changedKey(const QString &key);
    void releaseHold();
    [[nodiscard]] Entry *find(const QString &key);
    [[nodiscard]] const Entry *find(const QString &key) const;
    template<typename T> [[nodiscard]] std::optional<T> get(const QString &key) const;

    QString m_path;
    QList<Entry> m_entries; // in file order; a handful of keys, so a linear search
    int m_holds = 0;
    bool m_pending = false;
    // Set when the file held nothing readable; cleared once it is moved aside.
    mutable bool m_unreadable = false;
};
