// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NumberForm.h"

#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace ft::report {

namespace {

// Finds out how a locale writes numbers and whether it sorts names by character code, without
// asking a locale library. A locale name is split into language, script and territory, and these
// are looked up in a table from the most specific form to the bare language; what is not listed
// keeps the default form. The result carries a decimal sign and a zero digit, with which plain
// ASCII numbers are then rewritten. The environment's variables supply the locale names, one for
// numbers and one for sorting, so the two may differ.
struct Entry
{
    // Spelled just as parseName() puts the parts together: the language in lower case, the script
    // capitalized, the territory in upper case. Any other spelling would never be found.
    std::string_view name;
    // The decimal sign as UTF-8, which may be more than one byte.
    std::string_view decimal;
    // The digit zero as UTF-8. Only zero is kept, because localize() counts the other nine up from
    // it.
    std::string_view zero;
};

// The languages (and their variants by script and territory) that write
// numbers otherwise than "1234.5", from the Unicode locale data (CLDR) that
// the program's windows use. A language's variant is listed only where it
// differs from the language (language_Script_TERRITORY from language_Script).
// tst_reportplain holds the table to QLocale for every locale Qt knows, so a
// newer Qt whose data differs shows where.
constexpr Entry kForms[] = {
    {"af", ",", "0"},
    {"agq", ",", "0"},
    {"ar", "\xd9\xab", "\xd9\xa0"},
    {"ar_AE", ".", "0"},
    {"ar_Arab_AE", ".", "0"},
    {"ar_Arab_DZ", ",", "0"},
    {"ar_Arab_EH", ".", "0"},
    {"ar_Arab_LY", ",", "0"},
    {"ar_Arab_MA", ",", "0"},
    {"ar_Arab_TN", ",", "0"},
    {"ar_DZ", ",", "0"},
    {"ar_EH", ".", "0"},
    {"ar_LY", ",", "0"},
    {"ar_MA", ",", "0"},
    {"ar_TN", ",", "0"},
    {"as", ".", "\xe0\xa7\xa6"},
    {"ast", ",", "0"},
    {"az", ",", "0"},
    {"az_Arab", ".", "0"},
    {"az_IR", ".", "0"},
    {"bas", ",", "0"},
    {"be", ",", "0"},
    {"bg", ",", "0"},
    {"bn", ".", "\xe0\xa7\xa6"},
    {"br", ",", "0"},
    {"bs", ",", "0"},
    {"ca", ",", "0"},
    {"ccp", ".", "\xf0\x91\x84\xb6"},
    {"ckb", "\xd9\xab", "\xd9\xa0"},
    {"cs", ",", "0"},
    {"da", ",", "0"},
    {"de", ",", "0"},
    {"de_CH", ".", "0"},
    {"de_LI", ".", "0"},
    {"de_Latn_CH", ".", "0"},
    {"de_Latn_LI", ".", "0"},
    {"dsb", ",", "0"},
    {"dua", ",", "0"},
    {"dyo", ",", "0"},
    {"dz", ".", "\xe0\xbc\xa0"},
    {"el", ",", "0"},
    {"en_AT", ",", "0"},
    {"en_BE", ",", "0"},
    {"en_DE", ",", "0"},
    {"en_DK", ",", "0"},
    {"en_FI", ",", "0"},
    {"en_Latn_AT", ",", "0"},
    {"en_Latn_BE", ",", "0"},
    {"en_Latn_DE", ",", "0"},
    {"en_Latn_DK", ",", "0"},
    {"en_Latn_FI", ",", "0"},
    {"en_Latn_NL", ",", "0"},
    {"en_Latn_SE", ",", "0"},
    {"en_Latn_SI", ",", "0"},
    {"en_Latn_ZA", ",", "0"},
    {"en_NL", ",", "0"},
    {"en_SE", ",", "0"},
    {"en_SI", ",", "0"},
    {"en_ZA", ",", "0"},
    {"eo", ",", "0"},
    {"es", ",", "0"},
    {"es_419", ".", "0"},
    {"es_BR", ".", "0"},
    {"es_BZ", ".", "0"},
    {"es_CU", ".", "0"},
    {"es_DO", ".", "0"},
    {"es_GT", ".", "0"},
    {"es_HN", ".", "0"},
    {"es_Latn_419", ".", "0"},
    {"es_Latn_BR", ".", "0"},
    {"es_Latn_BZ", ".", "0"},
    {"es_Latn_CU", ".", "0"},
    {"es_Latn_DO", ".", "0"},
    {"es_Latn_GT", ".", "0"},
    {"es_Latn_HN", ".", "0"},
    {"es_Latn_MX", ".", "0"},
    {"es_Latn_NI", ".", "0"},
    {"es_Latn_PA", ".", "0"},
    {"es_Latn_PE", ".", "0"},
    {"es_Latn_PR", ".", "0"},
    {"es_Latn_SV", ".", "0"},
    {"es_Latn_US", ".", "0"},
    {"es_MX", ".", "0"},
    {"es_NI", ".", "0"},
    {"es_PA", ".", "0"},
    {"es_PE", ".", "0"},
    {"es_PR", ".", "0"},
    {"es_SV", ".", "0"},
    {"es_US", ".", "0"},
    {"et", ",", "0"},
    {"eu", ",", "0"},
    {"ewo", ",", "0"},
    {"fa", "\xd9\xab", "\xdb\xb0"},
    {"ff", ",", "0"},
    {"ff_Adlm", ".", "\xf0\x9e\xa5\x90"},
    {"fi", ",", "0"},
    {"fo", ",", "0"},
    {"fr", ",", "0"},
    {"fur", ",", "0"},
    {"fy", ",", "0"},
    {"gl", ",", "0"},
    {"hr", ",", "0"},
    {"hsb", ",", "0"},
    {"hu", ",", "0"},
    {"hy", ",", "0"},
    {"ia", ",", "0"},
    {"id", ",", "0"},
    {"is", ",", "0"},
    {"it", ",", "0"},
    {"it_CH", ".", "0"},
    {"it_Latn_CH", ".", "0"},
    {"jgo", ",", "0"},
    {"jv", ",", "0"},
    {"ka", ",", "0"},
    {"kab", ",", "0"},
    {"kea", ",", "0"},
    {"kgp", ",", "0"},
    {"kk", ",", "0"},
    {"kkj", ",", "0"},
    {"kl", ",", "0"},
    {"km", ",", "0"},
    {"ks", "\xd9\xab", "\xdb\xb0"},
    {"ks_Deva", ".", "0"},
    {"ksf", ",", "0"},
    {"ksh", ",", "0"},
    {"ku", ",", "0"},
    {"ky", ",", "0"},
    {"lb", ",", "0"},
    {"ln", ",", "0"},
    {"lo", ",", "0"},
    {"lrc", "\xd9\xab", "\xdb\xb0"},
    {"lt", ",", "0"},
    {"lu", ",", "0"},
    {"lv", ",", "0"},
    {"mgh", ",", "0"},
    {"mk", ",", "0"},
    {"mni", ".", "\xe0\xa7\xa6"},
    {"mni_Mtei", ".", "0"},
    {"mr", ".", "\xe0\xa5\xa6"},
    {"ms_BN", ",", "0"},
    {"ms_ID", ",", "0"},
    {"ms_Latn_BN", ",", "0"},
    {"ms_Latn_ID", ",", "0"},
    {"mua", ",", "0"},
    {"my", ".", "\xe1\x81\x80"},
    {"mzn", "\xd9\xab", "\xdb\xb0"},
    {"nb", ",", "0"},
    {"nds", ",", "0"},
    {"ne", ".", "\xe0\xa5\xa6"},
    {"nl", ",", "0"},
    {"nmg", ",", "0"},
    {"nn", ",", "0"},
    {"nnh", ",", "0"},
    {"os", ",", "0"},
    {"pa_Arab", "\xd9\xab", "\xdb\xb0"},
    {"pa_PK", "\xd9\xab", "\xdb\xb0"},
    {"pl", ",", "0"},
    {"ps", "\xd9\xab", "\xdb\xb0"},
    {"pt", ",", "0"},
    {"qu_BO", ",", "0"},
    {"qu_Latn_BO", ",", "0"},
    {"rn", ",", "0"},
    {"ro", ",", "0"},
    {"ru", ",", "0"},
    {"rw", ",", "0"},
    {"sa", ".", "\xe0\xa5\xa6"},
    {"sah", ",", "0"},
    {"sat", ".", "\xe1\xb1\x90"},
    {"sat_Deva", ".", "0"},
    {"sc", ",", "0"},
    {"sd", "\xd9\xab", "\xd9\xa0"},
    {"sd_Deva", ".", "0"},
    {"sd_IN", ".", "0"},
    {"se", ",", "0"},
    {"seh", ",", "0"},
    {"sg", ",", "0"},
    {"shi", ",", "0"},
    {"sk", ",", "0"},
    {"sl", ",", "0"},
    {"smn", ",", "0"},
    {"sq", ",", "0"},
    {"sr", ",", "0"},
    {"su", ",", "0"},
    {"sv", ",", "0"},
    {"sw_CD", ",", "0"},
    {"sw_Latn_CD", ",", "0"},
    {"tg", ",", "0"},
    {"tk", ",", "0"},
    {"tr", ",", "0"},
    {"tt", ",", "0"},
    {"tzm", ",", "0"},
    {"uk", ",", "0"},
    {"ur_Arab_IN", "\xd9\xab", "\xdb\xb0"},
    {"ur_IN", "\xd9\xab", "\xdb\xb0"},
    {"uz", ",", "0"},
    {"uz_AF", "\xd9\xab", "\xdb\xb0"},
    {"uz_Arab", "\xd9\xab", "\xdb\xb0"},
    {"vi", ",", "0"},
    {"wae", ",", "0"},
    {"wo", ",", "0"},
    {"yav", ",", "0"},
    {"yrl", ",", "0"},
    {"zgh", ",", "0"},
};

// Every language the locale data knows, each between blanks.
constexpr std::string_view kLanguages =
    " aa ab af agq ak am an ar arn as asa ast az ba bas be bem bez bg bgn blt bm bn bo br brx bs bss"
    " byn ca cch ccp ce ceb cgg chr cic ckb co cs cu cv cy da dav de dje doi dsb dua dv dyo dz ebu ee"
    " el en eo es et eu ewo fa ff fi fil fo fr fur fy ga gaa gd gez gl gn gsw gu guz gv ha haw he hi"
    " hr hsb hu hy ia id ig ii io is it iu ja jbo jgo jmc jv ka kab kaj kam kcg kde kea ken kgp khq"
    " ki kk kkj kl kln km kn ko kok kpe ks ksb ksf ksh ku kw ky la lag lb lg lkt ln lo lrc lt lu luo"
    " luy lv mai mas mer mfe mg mgh mgo mi mk ml mn mni moh mr ms mt mua mus my myv mzn naq nb nd nds"
    " ne nl nmg nn nnh nqo nr nso nus nv ny nyn oc om or os osa pa pcm pl prg ps pt qu quc rm rn ro"
    " rof ru rw rwk sa sah saq sat sbp sc scn sd sdh se seh ses sg shi si sid sk sl sma smj smn sms"
    " sn so sq sr ss ssy st su sv sw syr szl ta te teo tg th ti tig tk tn to tpi tr trv ts tt twq tzm"
    " ug uk ur uz vai ve vi vo vun wa wae wal wbp wo xh xog yav yi yo yrl yue zgh zh zu ";

// Compares whole names in turn, so the order of the table does not matter. The pointer leads into
// the constant table and stays valid for the whole run.
const Entry* find(const std::string& name)
{
    for (const Entry& e : kForms) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

// Decodes the first character of a text that must be well-formed UTF-8: the first byte sets the
// length, and the following bytes are not checked. An empty or cut-off text gives the ASCII zero.
char32_t decodeOne(std::string_view utf8)
{
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(utf8[i]);
    };
    if (utf8.empty())
        return U'0';
    if (byte(0) < 0x80)
        return byte(0);
    // C3 A9 gives 3 << 6 | 0x29, which is U+00E9.
    if (byte(0) < 0xe0 && utf8.size() >= 2)
        return (char32_t{byte(0)} & 0x1f) << 6 | (byte(1) & 0x3f);
    // E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
    if (byte(0) < 0xf0 && utf8.size() >= 3)
        return (char32_t{byte(0)} & 0x0f) << 12 | (char32_t{byte(1)} & 0x3f) << 6 | (byte(2) & 0x3f);
    if (utf8.size() >= 4)
        return (char32_t{byte(0)} & 0x07) << 18 | (char32_t{byte(1)} & 0x3f) << 12 |
               (char32_t{byte(2)} & 0x3f) << 6 | (byte(3) & 0x3f);
    return U'0';
}

// The reverse of decodeOne(): the size of the code picks one to four bytes, the first carrying the
// length in its top bits and the others six bits of the code each.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

bool allOf(std::string_view text, int (*test)(int))
{
    for (const char c : text) {
        // The cast matters: the character tests are undefined for negative values, which bytes
        // from 0x80 up have where char is signed.
        if (!test(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// A null entry stands for a locale that is not listed and gives NumberForm's own defaults, so the
// result of find() can be passed on unchecked.
NumberForm formOf(const Entry* e)
{
    NumberForm form;
    if (e != nullptr) {
        form.decimal = std::string(e->decimal);
        form.zero = decodeOne(e->zero);
    }
    return form;
}

} // namespace

// Expects a plain number such as "1234.5". Each '.' becomes the decimal sign, so the text must not
// hold points of another meaning; signs, blanks and letters pass through unchanged.
std::string NumberForm::localize(std::string_view text) const
{
    std::string out;
    out.reserve(text.size() + decimal.size());
    for (const char c : text) {
        if (c == '.')
            out += decimal;
        else if (c >= '0' && c <= '9' && zero != U'0')
            appendUtf8(out, zero + static_cast<char32_t>(c - '0'));
        else
            out += c;
    }
    return out;
}

namespace {

// The parts of a locale name that choose its language's ways:
// language[_Script][_TERRITORY][.codeset][@modifier], '-' as well as '_'
// between the parts, in any case. No language for "C", "POSIX" and the like.
struct LocaleName
{
    // In lower case; empty when the name gives no usable language, and then the other two are
    // empty as well.
    std::string language;
    // Four letters with only the first in upper case, such as Latn, or empty.
    std::string script;
    // Two upper case letters or three digits, such as CH or 419, or empty.
    std::string territory;
};

// Takes the parts in their fixed order and brings them to the table's spelling: "zh-hans-cn.UTF-8"
// gives zh, Hans and CN. Parts after the territory are ignored.
LocaleName parseName(std::string_view localeName)
{
    LocaleName name;
    // Cuts off the codeset and modifier, so a script given only as a modifier, as in
    // "sr_RS@latin", is not seen.
    localeName = localeName.substr(0, localeName.find_first_of(".@"));
    std::vector<std::string> parts;
    std::size_t at = 0;
    // With <= even an empty name yields one empty part, so parts[0] below exists. After the last
    // part, at stands one past the size and the loop ends.
    while (at <= localeName.size()) {
        const std::size_t end = std::min(localeName.find_first_of("_-", at), localeName.size());
        parts.emplace_back(localeName.substr(at, end - at));
        at = end + 1;
    }
    std::string language = parts[0];
    // Languages have two or three letters, which turns away "C" and "POSIX" by their length alone.
    if (language.size() < 2 || language.size() > 3 || !allOf(language, std::isalpha))
        return name;
    for (char& c : language)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    name.language = language;
    std::size_t next = 1;
    // The script may be left out. next then stays on the same part, which is tried as a territory
    // instead.
    if (next < parts.size() && parts[next].size() == 4 && allOf(parts[next], std::isalpha)) {
        name.script = parts[next++];
        for (std::size_t i = 0; i < name.script.size(); ++i) {
            const auto c = static_cast<unsigned char>(name.script[i]);
            name.script[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
        }
    }
    if (next < parts.size()) {
        const std::string& part = parts[next];
        // Anything else in this place leaves the territory empty; the parts after it are not
        // searched.
        if ((part.size() == 2 && allOf(part, std::isalpha)) ||
            (part.size() == 3 && allOf(part, std::isdigit))) {
            name.territory = part;
            for (char& c : name.territory)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return name;
}

// The value of the first of the variables that is set and not empty.
const char* firstSet(std::initializer_list<const char*> variables)
{
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        // A variable set to an empty text counts as unset, as POSIX has it for the locale
        // variables.
        if (value != nullptr && *value != '\0')
            return value;
    }
    // An empty name parses to no language, which means the default number form and sorting by
    // code.
    return "";
}

} // namespace

// Tries the name with its territory, then without it, then the bare language. "de_CH" has an entry
// of its own, while "de_DE" has none and takes that of "de".
NumberForm numberFormOf(std::string_view localeName)
{
    const LocaleName name = parseName(localeName);
    if (name.language.empty())
        return {};
    // A script given stays in the name for the first two tries, so "de_Latn_CH" is never looked up
    // as "de_CH". This is why the table lists such variants in both spellings.
    const std::string base = name.script.empty() ? name.language : name.language + '_' + name.script;
    if (!name.territory.empty()) {
        if (const Entry* e = find(base + '_' + name.territory))
            return formOf(e);
    }
    if (const Entry* e = find(base))
        return formOf(e);
    // "de_Latn_DE" ends here with the entry of "de". Without a script the bare language has
    // already been tried, so only the default is left.
    return name.script.empty() ? NumberForm{} : formOf(find(name.language));
}

// True for a name without a language, such as "C", and for a language that the list does not hold.
bool sortsByCode(std::string_view localeName)
{
    const LocaleName name = parseName(localeName);
    // The blanks on both sides make only whole entries match; without them "en" would also be
    // found inside "ken".
    return name.language.empty() || kLanguages.find(' ' + name.language + ' ') == std::string_view::npos;
}

ReportLocale reportLocaleOfEnvironment()
{
    // LC_ALL overrides the variable of the single category, and LANG is the fallback, as in POSIX.
    // With LC_NUMERIC=de_DE and LC_COLLATE=C alone, numbers get a comma while names sort by code.
    return {numberFormOf(firstSet({"LC_ALL", "LC_NUMERIC", "LANG"})),
            sortsByCode(firstSet({"LC_ALL", "LC_COLLATE", "LANG"}))};
}

} // namespace ft::report
