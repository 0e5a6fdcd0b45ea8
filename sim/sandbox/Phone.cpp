// Phone numbers in one canonical form (libphonenumber, the United States when
// no country is given): however a number is written, with its country code,
// an international prefix, "tel:", punctuation or digits of another script,
// one line is one key. Apart from the other sources: its headers are heavy.
#include <phonenumbers/phonenumberutil.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Context.h"

namespace sandbox {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

const char* const kDefaultRegion = "US";

// Direction marks, joiners and other invisible format marks say nothing
// about the number.
std::string withoutFormatMarks(const std::string& text) {
    std::string out;
    const auto size = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < size;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(text.data(), i, size, c);
        if (c >= 0 && u_charType(c) == U_FORMAT_CHAR) continue;
        out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
    return out;
}

bool parse(const std::string& text, PhoneNumber& number) {
    return PhoneNumberUtil::GetInstance()->Parse(text, kDefaultRegion, &number) == PhoneNumberUtil::NO_PARSING_ERROR;
}

bool possible(const PhoneNumber& number) {
    const auto reason = PhoneNumberUtil::GetInstance()->IsPossibleNumberWithReason(number);
    return reason == PhoneNumberUtil::IS_POSSIBLE || reason == PhoneNumberUtil::IS_POSSIBLE_LOCAL_ONLY;
}

}  // namespace

std::optional<Phone> readPhone(const std::string& text) {
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    const std::string written = withoutFormatMarks(text);
    PhoneNumber number;
    if (!parse(written, number)) return std::nullopt;
    if (!possible(number)) {
        // "00", the international prefix of most countries, before the
        // country code ("001 555 …" from abroad).
        std::string digits = written;
        util.NormalizeDigitsOnly(&digits);
        PhoneNumber abroad;
        if (digits.rfind("00", 0) == 0 && parse("+" + digits.substr(2), abroad) && possible(abroad)) number = abroad;
    }
    Phone phone;
    util.Format(number, PhoneNumberUtil::E164, &phone.key);
    // A texted code reaches no extension.
    phone.usable = possible(number) && !number.has_extension();
    return phone;
}

}  // namespace sandbox
