/*
 * Mirrors the rows of a preference table into a property map for QML, with the store behind it.
 * The constructor fills the map under a default scope, then freezes it. Later, store changes and
 * scope changes come in through reload(), while an assignment from QML goes through updateValue(),
 * which writes the store first and returns what the property will hold.
 */
#include "AppPreferences.h"

#include "Storage/PreferenceTable.h"
#include "Storage/Preferences.h"
#include "Storage/PreferencesStore.h"

#include <QJSValue>

namespace {

QString keyOf(const PreferenceRow &row)
{
    // The length is passed along, so the key needs no terminating null.
    return QString::fromLatin1(row.key.data(), qsizetype(row.key.size()));
}

} // namespace

AppPreferences::AppPreferences(PreferencesStore &store, std::span<const PreferenceRow> rows, QObject *parent)
    : QQmlPropertyMap(this, parent), m_store(store), m_rows(rows)
{
    for (const PreferenceRow &row : m_rows)
        insert(keyOf(row), Preferences::variant(m_store, row, m_scope));
    // A typo in a view is an error, not a new property.
    freeze();
    QObject::connect(&m_store, &PreferencesStore::changed, this, &AppPreferences::reloadKey);
}

AppPreferences::AppPreferences(QObject *parent)
    : AppPreferences(PreferencesStore::standard(), PreferenceTable::rows, parent)
{
}

void AppPreferences::setScope(const PreferenceScope &scope)
{
    if (m_scope == scope)
        return;
    // Set before the loop, because reload() reads the store through m_scope.
    m_scope = scope;
    for (const PreferenceRow &row : m_rows)
        if (row.scope != PreferenceRow::Scope::Application)
            reload(row);
}

QVariant AppPreferences::updateValue(const QString &key, const QVariant &input)
{
    const PreferenceRow *row = Preferences::find(m_rows, key);
    if (!row)
        return value(key);
    // A list or object from JavaScript arrives as a QJSValue.
    const QVariant plain
        = input.metaType() == QMetaType::fromType<QJSValue>() ? input.value<QJSValue>().toVariant() : input;
    // On refusal the current value is returned, so the property keeps it.
    if (!Preferences::setVariant(m_store, *row, plain, m_scope))
        return value(key);
    // As stored: a whole number QML holds as a double is an integer again.
    return Preferences::variant(m_store, *row, m_scope);
}

void AppPreferences::reloadKey(const QString &key)
{
    // A changed key without a row in this table is ignored.
    if (const PreferenceRow *row = Preferences::find(m_rows, key))
        reload(*row);
}

void AppPreferences::reload(const PreferenceRow &row)
{
    const QString key = keyOf(row);
    const QVariant current = Preferences::variant(m_store, row, m_scope);
    if (value(key) != current)
        insert(key, current);
}
