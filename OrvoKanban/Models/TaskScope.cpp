/*
 * Cancels the current source; cancel() then puts a fresh one in its place.
 */
#include "TaskScope.h"

TaskScope::TaskScope(QObject *parent) : QObject(parent) { }

TaskScope::~TaskScope()
{
    m_source.cancel();
}

void TaskScope::cancel()
{
    m_source.cancel();
    m_source = CancellationSource();
}
