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

// A line as the numbering plan has it (libphonenumber's metadata): no
// "000 000 0000" or "123-456-7890". A line written without its area code,
// as the seed's "555-0100", is one when it would be in the country's
// example area.
bool valid(const PhoneNumber& number) {
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    if (util.IsValidNumber(number)) return true;
    if (util.IsPossibleNumberWithReason(number) != PhoneNumberUtil::IS_POSSIBLE_LOCAL_ONLY) return false;
    std::string region;
    util.GetRegionCodeForCountryCode(number.country_code(), &region);
    PhoneNumber example;
    if (!util.GetExampleNumber(region, &example)) return false;
    const int area = util.GetLengthOfGeographicalAreaCode(example);
    std::string exampleDigits, local;
    util.GetNationalSignificantNumber(example, &exampleDigits);
    util.GetNationalSignificantNumber(number, &local);
    PhoneNumber whole;
    return area > 0 &&
           parse("+" + std::to_string(number.country_code()) + exampleDigits.substr(0, static_cast<std::size_t>(area)) +
                     local,
                 whole) &&
           util.IsValidNumber(whole);
}

}  // namespace

std::optional<Phone> readPhone(const std::string& text) {
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    const std::string written = withoutFormatMarks(text);
    PhoneNumber number;
    if (!parse(written, number)) return std::nullopt;
    // "00", the international prefix of most countries, before the country
    // code ("001 555 …" from abroad): no line of the default country starts
    // with it, however many digits follow.
    std::string national;
    util.GetNationalSignificantNumber(number, &national);
    // A texted code reaches no extension.
    const bool extension = number.has_extension();
    PhoneNumber abroad;
    if (number.country_code() == util.GetCountryCodeForRegion(kDefaultRegion) && national.rfind("00", 0) == 0 &&
        parse("+" + national.substr(2), abroad))
        number = abroad;
    Phone phone;
    util.Format(number, PhoneNumberUtil::E164, &phone.key);
    phone.usable = valid(number) && !extension;
    return phone;
}

}  // namespace sandbox
