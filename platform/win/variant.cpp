/*
 * Converts tagged values between numbers, dates, booleans and text in the manner of OLE
 * Automation. A conversion first settles the cases that depend on type alone, then reduces the
 * source to a scalar of one of four kinds, and from that builds the target with range checks. Text
 * is parsed to a numeric scalar on demand and sent through the same paths. Failures come back as
 * result codes, and the destination is written only after success.
 */
#include "platform/win/variant.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Inclusive limits, in days, for a number that becomes a date. The fraction is the time of day:
// 0.999988426 is 86399 of 86400 seconds, or 23:59:59.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958465.999988426;

// The source value in one of four shapes.
struct Scalar {
    // Only the member that belongs to the kind is meaningful. The defaults form an integer zero,
    // which is what VT_EMPTY converts as.
    enum Kind { Integer, Unsigned, Real, Text } kind = Integer;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double r = 0.0;
    QString text;
};

// VT_BOOL, VT_DATE and VT_ERROR are left out on purpose of the switch: Convert has separate rules
// for them.
bool IsIntegerType(VARTYPE t) {
    switch (t) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
        return true;
    default:
        return false;
    }
}

bool IsKnownType(VARTYPE t) {
    return IsIntegerType(t) || t == VT_EMPTY || t == VT_NULL || t == VT_R4 || t == VT_R8 || t == VT_DATE ||
           t == VT_BSTR || t == VT_ERROR || t == VT_BOOL;
}

// The low bound is signed and the high bound unsigned, so the ranges of VT_I8 and VT_UI8 both fit
// without a wider type. The default branch serves VT_UI8.
void IntegerRange(VARTYPE t, std::int64_t& lo, std::uint64_t& hi) {
    switch (t) {
    case VT_I1:
        lo = INT8_MIN, hi = INT8_MAX;
        break;
    case VT_UI1:
        lo = 0, hi = UINT8_MAX;
        break;
    case VT_I2:
        lo = INT16_MIN, hi = INT16_MAX;
        break;
    case VT_UI2:
        lo = 0, hi = UINT16_MAX;
        break;
    case VT_I4:
    case VT_INT:
        lo = INT32_MIN, hi = INT32_MAX;
        break;
    case VT_UI4:
    case VT_UINT:
        lo = 0, hi = UINT32_MAX;
        break;
    case VT_I8:
        lo = INT64_MIN, hi = INT64_MAX;
        break;
    default:
        lo = 0, hi = UINT64_MAX;
        break;
    }
}

// Narrows without a range check. ToInteger checks before calling, while Convert relies on the
// narrowing to keep the bits of a boolean.
void StoreInteger(VARIANT& v, VARTYPE t, std::int64_t value) {
    v = VARIANT();
    v.vt = t;
    switch (t) {
    case VT_I1:
        v.cVal = static_cast<signed char>(value);
        break;
    case VT_UI1:
        v.bVal = static_cast<BYTE>(value);
        break;
    case VT_I2:
        v.iVal = static_cast<short>(value);
        break;
    case VT_UI2:
        v.uiVal = static_cast<USHORT>(value);
        break;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        v.lVal = static_cast<LONG>(value);
        break;
    case VT_UI4:
    case VT_UINT:
        v.ulVal = static_cast<ULONG>(value);
        break;
    case VT_BOOL:
        v.boolVal = static_cast<VARIANT_BOOL>(value);
        break;
    default:
        v.llVal = value;
        break;
    }
}

std::optional<Scalar> ToScalar(const VARIANT& v) {
    Scalar s;
    switch (v.vt) {
    case VT_EMPTY:
        return s;
    case VT_I1:
        s.i = v.cVal;
        return s;
    case VT_UI1:
        s.i = v.bVal;
        return s;
    case VT_I2:
        s.i = v.iVal;
        return s;
    case VT_UI2:
        s.i = v.uiVal;
        return s;
    case VT_I4:
    case VT_INT:
        s.i = v.lVal;
        return s;
    case VT_UI4:
    case VT_UINT:
        s.i = v.ulVal;
        return s;
    case VT_I8:
        s.i = v.llVal;
        return s;
    case VT_UI8:
        s.kind = Scalar::Unsigned;
        s.u = v.ullVal;
        return s;
    case VT_BOOL:
        // Every nonzero boolean becomes -1, so True converted to VT_I2 is -1 and not 1.
        s.i = v.boolVal != 0 ? -1 : 0;
        return s;
    case VT_R4:
        s.kind = Scalar::Real;
        s.r = v.fltVal;
        return s;
    case VT_R8:
    case VT_DATE:
        s.kind = Scalar::Real;
        s.r = v.dblVal;
        return s;
    case VT_BSTR:
        s.kind = Scalar::Text;
        s.text = v.bstrVal;
        return s;
    // VT_NULL and VT_ERROR have no scalar form.
    default:
        return std::nullopt;
    }
}

// A text read as a number: an exact integer when it has no fraction or exponent.
std::optional<Scalar> ParseNumber(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    Scalar s;
    bool ok = false;
    // Integers are tried before double, which cannot hold every integer above 2^53.
    // "18446744073709551615" fails here and succeeds as unsigned, while "1e3" falls through to the
    // real 1000.
    s.i = t.toLongLong(&ok);
    if (ok) {
        return s;
    }
    s.u = t.toULongLong(&ok);
    if (ok) {
        s.kind = Scalar::Unsigned;
        return s;
    }
    s.r = t.toDouble(&ok);
    if (ok && std::isfinite(s.r)) {
        s.kind = Scalar::Real;
        return s;
    }
    return std::nullopt;
}

// Reals are rounded before the range test: for VT_UI1, 255.4 gives 255, but 255.5 rounds to 256
// and overflows. 2.5 gives 2 and 3.5 gives 4.
HRESULT ToInteger(const Scalar& s, VARTYPE type, VARIANT& out) {
    std::int64_t lo;
    std::uint64_t hi;
    IntegerRange(type, lo, hi);
    switch (s.kind) {
    case Scalar::Integer:
        // The sign is tested before the cast, since a negative number would turn into a huge
        // unsigned one and fail against the high bound.
        if (s.i < lo || (s.i > 0 && static_cast<std::uint64_t>(s.i) > hi)) {
            return DISP_E_OVERFLOW;
        }
        StoreInteger(out, type, s.i);
        return S_OK;
    case Scalar::Unsigned:
        if (s.u > hi) {
            return DISP_E_OVERFLOW;
        }
        if (type == VT_UI8) {
            out = VARIANT(s.u);
            return S_OK;
        }
        StoreInteger(out, type, static_cast<std::int64_t>(s.u));
        return S_OK;
    case Scalar::Real: {
        // The current rounding mode is to nearest, ties to even.
        double r = std::nearbyint(s.r);
        // The negated comparisons also reject NaN. INT64_MAX as a double rounds up to 2^63, so a
        // value of exactly 2^63 passes the high bound and needs the extra test; VT_UI8 has the
        // same problem at 2^64.
        if (!(r >= static_cast<double>(lo)) || !(r <= static_cast<double>(hi)) ||
            (type == VT_I8 && r >= 9223372036854775808.0) ||
            (type == VT_UI8 && r >= 18446744073709551616.0)) {
            return DISP_E_OVERFLOW;
        }
        if (type == VT_UI8) {
            out = VARIANT(static_cast<std::uint64_t>(r));
            return S_OK;
        }
        StoreInteger(out, type, static_cast<std::int64_t>(r));
        return S_OK;
    }
    case Scalar::Text: {
        std::optional<Scalar> number = ParseNumber(s.text);
        if (!number) {
            return DISP_E_TYPEMISMATCH;
        }
        // The recursion is one level deep, because ParseNumber does not return a scalar of kind
        // Text.
        return ToInteger(*number, type, out);
    }
    }
    return DISP_E_TYPEMISMATCH;
}

// 64-bit integers beyond 2^53 may lose low digits here. Text that is not a number gives no value.
std::optional<double> ToDouble(const Scalar& s) {
    switch (s.kind) {
    case Scalar::Integer:
        return static_cast<double>(s.i);
    case Scalar::Unsigned:
        return static_cast<double>(s.u);
    case Scalar::Real:
        return s.r;
    case Scalar::Text: {
        std::optional<Scalar> number = ParseNumber(s.text);
        return number ? ToDouble(*number) : std::nullopt;
    }
    }
    return std::nullopt;
}

// %G drops trailing zeros and switches to an exponent for very large or small values: with 15
// digits 0.5 gives "0.5" and 1e20 gives "1E+20".
QString RealText(double value, int digits) {
    QString text = QString::asprintf("%.*G", digits, value);
    return text;
}

QString DateText(DATE date) {
    COleDateTime dt(date);
    if (dt.GetStatus() != COleDateTime::valid) {
        return {};
    }
    double day = std::trunc(date);
    bool hasTime = date != day;
    // A whole part of zero is taken as a time without a date, so 0.5 gives "12:00:00". A whole
    // number such as 2.0 gives the date alone.
    if (day == 0.0) {
        return dt.Format("%H:%M:%S");
    }
    return dt.Format(hasTime ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d");
}

// The order of the early tests matters: emptying works for every known source, and copying to the
// same type comes before VT_NULL and VT_ERROR are refused, so those two can still be copied.
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE type, VARIANT& out) {
    if (!IsKnownType(type) || !IsKnownType(src.vt)) {
        return DISP_E_BADVARTYPE;
    }
    if (type == VT_EMPTY) {
        out = VARIANT();
        return S_OK;
    }
    if (src.vt == type) {
        out = src;
        return S_OK;
    }
    // Apart from VT_NULL itself, only VT_EMPTY can become VT_NULL.
    if (type == VT_NULL) {
        if (src.vt != VT_EMPTY) {
            return DISP_E_TYPEMISMATCH;
        }
        out = VARIANT();
        out.vt = VT_NULL;
        return S_OK;
    }
    if (src.vt == VT_NULL || src.vt == VT_ERROR || type == VT_ERROR) {
        return DISP_E_TYPEMISMATCH;
    }
    std::optional<Scalar> s = ToScalar(src);
    if (!s) {
        return DISP_E_TYPEMISMATCH;
    }
    if (IsIntegerType(type)) {
        if (src.vt == VT_BOOL && type != VT_UI8 && type != VT_I8) {
            // Booleans keep their bit pattern in narrower unsigned types (-1 reads 255 as VT_UI1).
            StoreInteger(out, type, s->i);
            return S_OK;
        }
        return ToInteger(*s, type, out);
    }
    switch (type) {
    case VT_R4:
    case VT_R8: {
        std::optional<double> d = ToDouble(*s);
        if (!d) {
            return DISP_E_TYPEMISMATCH;
        }
        if (type == VT_R4) {
            // Tested before the cast, because a double outside the float range has no defined
            // conversion. 1e39 overflows here.
            if (std::fabs(*d) > FLT_MAX) {
                return DISP_E_OVERFLOW;
            }
            out = VARIANT(static_cast<float>(*d));
        } else {
            out = VARIANT(*d);
        }
        return S_OK;
    }
    case VT_DATE: {
        // Text is read as a date and does not pass through ParseNumber; other sources are taken as
        // a count of days.
        if (s->kind == Scalar::Text) {
            COleDateTime dt;
            if (!dt.ParseDateTime(s->text)) {
                return DISP_E_TYPEMISMATCH;
            }
            out = VARIANT::FromDate(dt.m_dt);
            return S_OK;
        }
        std::optional<double> d = ToDouble(*s);
        // Written as a negated range so that NaN fails too.
        if (!d || !(*d >= kMinDate && *d <= kMaxDate)) {
            return DISP_E_OVERFLOW;
        }
        out = VARIANT::FromDate(*d);
        return S_OK;
    }
    case VT_BOOL: {
        // The two words are tried first, ignoring case and outer blanks. Other text must be a
        // number: "0" gives false, "-1" gives true and "yes" is a type mismatch.
        if (s->kind == Scalar::Text) {
            QString t = s->text.trimmed();
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
                out = VARIANT(true);
                return S_OK;
            }
            if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                out = VARIANT(false);
                return S_OK;
            }
        }
        std::optional<double> d = ToDouble(*s);
        if (!d) {
            return DISP_E_TYPEMISMATCH;
        }
        // Nothing is rounded here, so 0.1 is true although it would become 0 as an integer.
        out = VARIANT(*d != 0.0);
        return S_OK;
    }
    case VT_BSTR: {
        QString text;
        // Chosen by source type, not by scalar kind, because the scalar no longer tells a boolean
        // from an integer or a date from a real.
        switch (src.vt) {
        case VT_EMPTY:
            break;
        case VT_BOOL:
            if ((flags & VARIANT_ALPHABOOL) != 0) {
                text = QLatin1String(src.boolVal != 0 ? "True" : "False");
            } else {
                text = QLatin1String(src.boolVal != 0 ? "-1" : "0");
            }
            break;
        case VT_R4:
            // Seven digits suit a float: 0.1f prints as "0.1", where 15 digits would show
            // 0.100000001490116.
            text = RealText(src.fltVal, 7);
            break;
        case VT_R8:
            text = RealText(src.dblVal, 15);
            break;
        case VT_DATE:
            text = DateText(src.date);
            break;
        // The value of a VT_UI8 lies in the unsigned member; the default branch would print the
        // untouched zero in the signed one.
        case VT_UI8:
            text = QString::number(src.ullVal);
            break;
        default:
            text = QString::number(s->i);
            break;
        }
        out = VARIANT(text);
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

} // namespace

// The value is cut to the width of the type without a range check.
VARIANT::VARIANT(std::int64_t value, VARTYPE type) {
    StoreInteger(*this, type, value);
}

// Source and destination may be the same object because the result is built apart; after a failure
// the old value remains.
HRESULT VARIANT::ChangeType(VARTYPE type, USHORT flags) {
    return VariantChangeType(this, this, flags, type);
}

// Types must match exactly: 5 as VT_I2 differs from 5 as VT_I4. Two booleans are equal when both
// are nonzero, whatever their bits.
bool VARIANT::operator==(const VARIANT& other) const {
    if (vt != other.vt) {
        return false;
    }
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BSTR:
        return bstrVal == other.bstrVal;
    case VT_R4:
        return fltVal == other.fltVal;
    case VT_R8:
    case VT_DATE:
        return dblVal == other.dblVal;
    case VT_BOOL:
        return (boolVal != 0) == (other.boolVal != 0);
    // Compared directly, since ToScalar puts a VT_UI8 in the unsigned member and the signed ones
    // compared below would both be zero.
    case VT_I8:
    case VT_UI8:
        return llVal == other.llVal;
    default: {
        std::optional<Scalar> a = ToScalar(*this), b = ToScalar(other);
        if (vt == VT_ERROR) {
            return scode == other.scode;
        }
        return a && b && a->i == b->i;
    }
    }
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE type) {
    if (dest == nullptr || src == nullptr) {
        return E_INVALIDARG;
    }
    // A separate result keeps the source intact during the conversion, even when dest and src are
    // the same.
    VARIANT result;
    HRESULT hr = Convert(*src, flags, type, result);
    if (SUCCEEDED(hr)) {
        *dest = result;
    }
    return hr;
}
