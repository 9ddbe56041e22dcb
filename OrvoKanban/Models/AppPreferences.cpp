/*
 * Passes preferences between QML's QVariant values and the typed optionals of one
 * PreferencesStore, held by reference, so the store must outlive this object. A key without a
 * value reads as an invalid QVariant.
 */
#include "AppPreferences.h"

#include "Storage/PreferencesStore.h"

AppPreferences::AppPreferences(PreferencesStore &store, QObject *parent) : QObject(parent), m_store(store) { }

AppPreferences::AppPreferences(QObject *parent) : AppPreferences(PreferencesStore::standard(), parent) { }

QVariant AppPreferences::integer(const QString &key) const
{
    const std::optional<qint64> value = m_store.integer(key);
    return value ? QVariant(*value) : QVariant();
}

void AppPreferences::setInteger(const QString &key, qint64 value)
{
    // An absent key equals no value, so a first 0 is still stored and announced.
    if (m_store.integer(key) == value)
        return;
    m_store.setInteger(key, value);
    Q_EMIT changed(key);
}

QVariant AppPreferences::boolean(const QString &key) const
{
    const std::optional<bool> value = m_store.boolean(key);
    return value ? QVariant(*value) : QVariant();
}

void AppPreferences::setBoolean(const QString &key, bool value)
{
    // An absent key differs from false, so a first false is stored.
    if (m_store.boolean(key) == value)
        return;
    m_store.setBoolean(key, value);
    Q_EMIT changed(key);
}
