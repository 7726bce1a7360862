#pragma once

// Finds a window's widgets by their object names, as the desktop tests and
// benchmarks drive them: the windows keep their widgets private.

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace kelvora::testing {

inline const QObject* objectOf(const QObject* object) {
    return object;
}
inline const QObject* objectOf(const QObject& object) {
    return &object;
}
template <class P>
const QObject* objectOf(const std::unique_ptr<P>& object) {
    return object.get();
}
template <class P>
const QObject* objectOf(const QPointer<P>& object) {
    return object.data();
}

// The child of `owner` (a window, a pointer or a smart pointer to one) named
// `name`; stops the test program when there is none, as every use would
// fail anyway.
template <class T, class Owner>
T* child(const Owner& owner, const char* name) {
    const QObject* parent = objectOf(owner);
    T* found = parent ? parent->template findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (found == nullptr) qFatal("no widget named %s", name);
    return found;
}

}  // namespace kelvora::testing
