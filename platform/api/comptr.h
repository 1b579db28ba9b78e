// Owning holders for platform objects: a reference-counted interface pointer, a BSTR, a
// task-allocator block and a VARIANT. Each frees what it holds when it goes out of scope,
// so no path through the callers can leak.
#pragma once

#include "platform/api/oleauto.h"

#include <string>
#include <utility>

// A raw pointer becomes a ComPtr only by saying what happens to its reference: Adopt takes
// over the one it carries, Retain takes one of its own.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over the reference that p carries (as handed out by a Get... call or by new).
    [[nodiscard]] static ComPtr Adopt(T* p) {
        ComPtr held;
        held.m_p = p;
        return held;
    }
    // Takes a reference of its own; the caller keeps the one it has.
    [[nodiscard]] static ComPtr Retain(T* p) {
        if (p)
            p->AddRef();
        return Adopt(p);
    }
    ComPtr(const ComPtr& o) : m_p(o.m_p) {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For out parameters: releases what is held and gives the slot to fill.
    T** Put() {
        Reset();
        return &m_p;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset() {
        if (m_p)
            std::exchange(m_p, nullptr)->Release();
    }

private:
    T* m_p = nullptr;
};

class UniqueBstr {
public:
    UniqueBstr() = default;
    explicit UniqueBstr(BSTR s) : m_s(s) {}
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    UniqueBstr(UniqueBstr&& o) noexcept : m_s(std::exchange(o.m_s, nullptr)) {}
    UniqueBstr& operator=(UniqueBstr&& o) noexcept {
        Reset(std::exchange(o.m_s, nullptr));
        return *this;
    }
    ~UniqueBstr() { Reset(); }

    BSTR Get() const { return m_s; }
    BSTR* Put() {
        Reset();
        return &m_s;
    }
    BSTR Detach() { return std::exchange(m_s, nullptr); }
    void Reset(BSTR s = nullptr) {
        if (m_s)
            SysFreeString(m_s);
        m_s = s;
    }
    explicit operator bool() const { return m_s != nullptr; }

private:
    BSTR m_s = nullptr;
};

// A VARIANT, initialised empty and cleared when it goes out of scope, whatever it holds.
class UniqueVariant {
public:
    UniqueVariant() { VariantInit(&m_value); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;
    ~UniqueVariant() { VariantClear(&m_value); }

    VARIANT* Get() { return &m_value; }
    const VARIANT* Get() const { return &m_value; }
    VARIANT* operator->() { return &m_value; }
    const VARIANT* operator->() const { return &m_value; }

private:
    VARIANT m_value;
};

class UniqueTaskMem {
public:
    UniqueTaskMem() = default;
    explicit UniqueTaskMem(void* p) : m_p(p) {}
    UniqueTaskMem(const UniqueTaskMem&) = delete;
    UniqueTaskMem& operator=(const UniqueTaskMem&) = delete;
    ~UniqueTaskMem() {
        if (m_p)
            FreeTaskMemory(m_p);
    }
    template <class T>
    T* As() const {
        return static_cast<T*>(m_p);
    }
    LPOLESTR* PutString() { return reinterpret_cast<LPOLESTR*>(&m_p); }

private:
    void* m_p = nullptr;
};

// The narrow form of a wide string (WideToAnsi), as a std::string; null gives "".
std::string ToAnsi(LPCOLESTR psz);
// The wide form of a narrow string in the system's narrow encoding.
OleString FromAnsi(const std::string& s);
// A file name in wide form and back again, byte for byte. File names on Linux are bytes: those
// that the narrow encoding gives no meaning stand for themselves as U+DC80 to U+DCFF in the
// wide form. On Windows these are FromAnsi and ToAnsi.
OleString FileNameToWide(const std::string& name);
std::string FileNameFromWide(LPCOLESTR name);
