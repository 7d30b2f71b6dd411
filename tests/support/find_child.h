#pragma once
// A window's control found by its object name, the way the tests reach the
// controls of a window (they are not public members). Throws when there is no
// such control of that type, so the test fails naming it.
#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

template <class T>
T* Child(const QObject& window, const char* objectName)
{
    T* found = window.findChild<T*>(QString::fromLatin1(objectName));
    if (!found)
        throw std::runtime_error(std::string("no control named ") + objectName);
    return found;
}
