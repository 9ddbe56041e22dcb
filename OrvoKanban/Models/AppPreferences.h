#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class PreferencesStore;

// The user preferences as the QML views read and write them (the board
// window's "hideDone" and "autoReloadSeconds", the connection dialog's
// "preferredDisplayID"). Values of another type read as null.
class AppPreferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit AppPreferences(PreferencesStore &store, QObject *parent = nullptr);
    // For QML: the standard store of the user.
    explicit AppPreferences(QObject *parent = nullptr);

    Q_INVOKABLE QVariant integer(const QString &key) const;
    Q_INVOKABLE void setInteger(const QString &key, qint64 value);
    Q_INVOKABLE QVariant boolean(const QString &key) const;
    Q_INVOKABLE void setBoolean(const QString &key, bool value);

Q_SIGNALS:
    void changed(const QString &key);

private:
    PreferencesStore &m_store;
};
