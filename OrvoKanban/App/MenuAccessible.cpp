#include "MenuAccessible.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>

namespace {

constexpr const char *keyBindingProperty = "accessibleKeyBinding";

class MenuItemAccessible : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::Role role() const override
    {
        // AT-SPI has no role for a title that opens a menu that Qt would map
        // to; desktop toolkits' menu bars hold menu items, as here.
        if (object() && object()->inherits("QQuickMenuBarItem"))
            return QAccessible::MenuItem;
        return QAccessibleQuickItem::role();
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Accelerator)
            return keys();
        return QAccessibleQuickItem::text(type);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        const QString bound = keys();
        if (bound.isEmpty() || actionName != QAccessibleActionInterface::pressAction())
            return QAccessibleQuickItem::keyBindingsForAction(actionName);
        return { bound };
    }

private:
    [[nodiscard]] QString keys() const
    {
        return object() ? object()->property(keyBindingProperty).toString() : QString();
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Asked once for each class up the object's hierarchy: answered for the
    // most derived one.
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || className != QLatin1StringView(object->metaObject()->className())
        || !(object->inherits("QQuickMenuBarItem") || object->inherits("QQuickMenuItem")))
        return nullptr;
    return new MenuItemAccessible(item);
}

} // namespace

void MenuAccessible::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}
