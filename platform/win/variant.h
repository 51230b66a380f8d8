#pragma once
// A tagged value with the OLE Automation type tags and conversion rules: numbers convert with range
// checks and round half to even, booleans are -1 and 0, texts parse as numbers, booleans or dates.
// These rules differ from QVariant's, which is why stored parameter values use this type.

#include "platform/win/ole_datetime.h"
#include "platform/win/types.h"

#include <QString>

using VARTYPE = unsigned short;
using VARIANT_BOOL = short;
using SCODE = std::int32_t;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
};

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// VariantChangeType flags.
constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02;

constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr SCODE DISP_E_PARAMNOTFOUND = static_cast<SCODE>(0x80020004u);

class VARIANT {
public:
    VARIANT() = default;
    VARIANT(const QString& text) : vt(VT_BSTR), bstrVal(text) {}
    VARIANT(const char* text) : vt(VT_BSTR), bstrVal(QString::fromUtf8(text)) {}
    // An integer of any integer tag (VT_I1 to VT_UINT), VT_BOOL or VT_ERROR; cut to the tag's width.
    VARIANT(std::int64_t value, VARTYPE type);
    VARIANT(int value) : VARIANT(static_cast<std::int64_t>(value), VT_I4) {}
    VARIANT(unsigned value) : VARIANT(static_cast<std::int64_t>(value), VT_UI4) {}
    VARIANT(std::int64_t value) : VARIANT(value, VT_I8) {}
    VARIANT(std::uint64_t value) : vt(VT_UI8) { ullVal = value; }
    VARIANT(bool value) : vt(VT_BOOL) { boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; }
    VARIANT(double value) : vt(VT_R8) { dblVal = value; }
    VARIANT(float value) : vt(VT_R4) { fltVal = value; }
    VARIANT(const COleDateTime& date) : vt(VT_DATE) { this->date = date.m_dt; }
    static VARIANT FromDate(DATE value) {
        VARIANT v;
        v.vt = VT_DATE;
        v.date = value;
        return v;
    }

    // Converts in place; on failure the value is left as it was.
    HRESULT ChangeType(VARTYPE type, USHORT flags = 0);
    void Clear() { *this = VARIANT(); }

    // Same tag and same value.
    bool operator==(const VARIANT& other) const;
    bool operator!=(const VARIANT& other) const { return !(*this == other); }

    VARTYPE vt = VT_EMPTY;
    union {
        std::int64_t llVal = 0;
        std::uint64_t ullVal;
        LONG lVal;
        ULONG ulVal;
        int intVal;
        unsigned uintVal;
        short iVal;
        USHORT uiVal;
        signed char cVal;
        BYTE bVal;
        float fltVal;
        double dblVal;
        DATE date;
        VARIANT_BOOL boolVal;
        SCODE scode;
    };
    QString bstrVal;
};

// dest = src converted to type; dest may be src. On failure dest is unchanged.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE type);
