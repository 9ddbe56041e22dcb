#pragma once

#include "Storage/PreferenceRow.h"
#include "Storage/PreferenceScope.h"

#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>
#include <span>

class PreferencesStore;

// The preferences as the views have them: one property per row of the table,
// named by its key, holding the row's value, or its default when nothing
// usable is stored (undefined for a row without a default). Properties bind
// and notify, whoever changes the store; assigning one writes it through, and
// a value outside the row's rules is refused, the property keeping its value.
// An account's or backlog's property is that of the scope, which the
// application keeps on the board's account and backlog; it follows a change
// of scope. No other property can be added.
class AppPreferences : public QQmlPropertyMap {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    AppPreferences(PreferencesStore &store, std::span<const PreferenceRow> rows, QObject *parent = nullptr);
    // For QML: the application's table over the standard store of the user.
    explicit AppPreferences(QObject *parent = nullptr);

    [[nodiscard]] const PreferenceScope &scope() const { return m_scope; }
    void setScope(const PreferenceScope &scope);

protected:
    QVariant updateValue(const QString &key, const QVariant &input) override;

private:
    void reload(const PreferenceRow &row);
    void reloadKey(const QString &key);

    PreferencesStore &m_store;
    std::span<const PreferenceRow> m_rows;
    PreferenceScope m_scope;
};
