/*
 * Holds the language table and the locale parsing behind the catalogue lookup. UserCountryInfo
 * reads the locale from the environment into a TCountryInfo, whose toString gives the lower-case
 * key used for catalogue file names. LanguageNames is one static table that is searched linearly;
 * a full code maps to an English name and a bare language code maps to a full catalogue code.
 * FindLanguageName folds case before the search, while LookupLanguageName compares bytes as given,
 * so a key with capitals finds nothing there.
 */
#include "gettext/CountryInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace brivell {

namespace {

// Folds each byte with std::tolower; the cast to unsigned char keeps bytes above 0x7F from being
// passed as negative values.
std::string Lower(std::string_view S) {
  std::string r(S);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// True only for exactly two bytes that std::isalpha accepts: "fr" passes, "fra" and "f1" do not.
bool TwoLetters(std::string_view S) {
  return S.size() == 2 && std::isalpha(static_cast<unsigned char>(S[0])) &&
         std::isalpha(static_cast<unsigned char>(S[1]));
}

}  // namespace

std::string TCountryInfo::toString() const {
  // The "_" is always inserted, so empty parts give "_" and {"fr", "FR"} gives "fr_fr".
  return Lower(lang + "_" + country);
}

void TCountryInfo::parse(std::string_view Str) {
  lang.clear();
  country.clear();
  // Only the first "_" splits: "az_latn_az" gives lang "az" and country "latn_az", and both parts
  // keep their case.
  size_t p = Str.find('_');
  if (p == std::string_view::npos) return;
  lang.assign(Str.substr(0, p));
  country.assign(Str.substr(p + 1));
}

const std::vector<std::pair<std::string_view, std::string_view>>& LanguageNames() {
  // A function-local static, so it is built once on the first call, even when several threads call
  // at the same time, and every later call returns the same table. Both kinds of rows share one
  // vector, so a value is an English name or a catalogue code depending on the key.
  static const std::vector<std::pair<std::string_view, std::string_view>> kNames = {
      {"aa_dj", "Afar"},
      {"ab_ge", "Abkhazian"},
      {"af_za", "Afrikaans"},
      {"sq_al", "Albanian"},
      {"ar_ye", "Arabic YE"},
      {"ar_dz", "Arabic Algeria"},
      {"ar_bh", "Arabic Bahrain"},
      {"ar_eg", "Arabic Egypt"},
      {"ar_iq", "Arabic Iraq"},
      {"ar_jo", "Arabic Jordan"},
      {"ar_kw", "Arabic Kuwait"},
      {"ar_lb", "Arabic Lebanon"},
      {"ar_ly", "Arabic Libya"},
      {"ar_ma", "Arabic Morocco"},
      {"ar_om", "Arabic Oman"},
      {"ar_qa", "Arabic Qatar"},
      {"ar_sa", "Arabic Saudiarabia"},
      {"ar_sy", "Arabic Syria"},
      {"ar_tn", "Arabic Tunisia"},
      {"ar_ae", "Arabic Uae"},
      {"hy_am", "Armenian"},
      {"az_cyrl_az", "Azeri"},
      {"az_latn_az", "Azeri Latin"},
      {"eu_es", "Basque"},
      {"be_by", "Belarusian"},
      {"bn_in", "Bengali"},
      {"bs_ba", "Bosnian"},
      {"bs_latn_ba", "Bosnian Latin"},
      {"bg_bg", "Bulgarian"},
      {"ca_es", "Catalan"},
      {"zh_cn", "Chinese"},
      {"zh_hk", "Chinese Hongkong"},
      {"zh_mo", "Chinese Macau"},
      {"zh_sg", "Chinese Singapore"},
      {"zh_tw", "Chinese Taiwan"},
      {"hr_hr", "Croatian"},
      {"el_cy", "Cypriotic"},
      {"cs_cz", "Czech"},
      {"da_dk", "Danish"},
      {"da_af", "Dari"},
      {"dv_mv", "Divehi"},
      {"nl_nl", "Dutch"},
      {"nl_be", "Dutch Belgium"},
      {"en_gb", "English"},
      {"en_au", "English Australia"},
      {"en_bz", "English Belize"},
      {"en_ca", "English Canada"},
      {"en_ie", "English Ireland"},
      {"en_jm", "English Jamaica"},
      {"en_nz", "English Newzealang"},
      {"en_ph", "English Philippines"},
      {"en_za", "English Southafrica"},
      {"en_tt", "English Trinidad"},
      {"en_us", "English Usa"},
      {"et_ee", "Estonian"},
      {"fo_fo", "Faeroese"},
      {"fa_ir", "Farsi"},
      {"fi_fi", "Finnish"},
      {"fr_fr", "French"},
      {"fr_be", "French Belgium"},
      {"fr_ca", "French Canada"},
      {"fr_lu", "French Luxemburg"},
      {"fr_mc", "French Monaco"},
      {"fr_ch", "French Switzerland"},
      {"mk_mk", "Fyrom"},
      {"gl_es", "Galician"},
      {"de_de", "German"},
      {"de_at", "German Austria"},
      {"de_li", "German Liechtenstein"},
      {"de_lu", "German Luxembourg"},
      {"de_ch", "German Switzerland"},
      {"el_gr", "Greek"},
      {"gu_in", "Gujarati"},
      {"he_il", "Hebrew"},
      {"hi_in", "Hindi"},
      {"hu_hu", "Hungarian"},
      {"is_is", "Icelandic"},
      {"id_id", "Indonesian"},
      {"ga_ie", "Irish"},
      {"it_it", "Italian"},
      {"it_ch", "Italian Switzerland"},
      {"ja_jp", "Japanese"},
      {"kn_in", "Kannada"},
      {"kk_kz", "Kazakh"},
      {"kok_in", "Konkani"},
      {"ko_kr", "Korean"},
      {"ky_kg", "Kyrgyz"},
      {"lv_lv", "Latvian"},
      {"lt_lt", "Lithuanian"},
      {"ms_my", "Malay"},
      {"ms_bn", "Malay Brunei"},
      {"ml_in", "Malayalam"},
      {"mt_mt", "Maltese"},
      {"mi_nz", "Maori"},
      {"mr_in", "Marathi"},
      {"mn_mn", "Mongolian"},
      {"nb_no", "Norwegian"},
      {"nn_no", "Norwegian Nynorsk"},
      {"pa_af", "Pashto"},
      {"pl_pl", "Poland"},
      {"pt_pt", "Portuguese"},
      {"pt_br", "Portuguese Brazil"},
      {"pa_in", "Punjabi"},
      {"quz_bo", "Quechua Bolivia"},
      {"quz_ec", "Quechua Equador"},
      {"quz_pe", "Quechua Peru"},
      {"ro_ro", "Romanian"},
      {"ru_ru", "Russian"},
      {"smn_fi", "Sami Inari"},
      {"smj_no", "Sami Lule"},
      {"se_fi", "Sami Northern"},
      {"sms_fi", "Sami Skolt"},
      {"sma_no", "Sami Southern"},
      {"sa_in", "Sanskrit"},
      {"rs_cs", "Serbian"},
      {"sr_cyrl_cs", "Srpski"},
      {"sk_sk", "Slovak"},
      {"sl_si", "Slovenian"},
      {"es_es", "Spanish"},
      {"es_ar", "Spanish Argentina"},
      {"es_bo", "Spanish Bolivia"},
      {"es_cl", "Spanish Chile"},
      {"es_cr", "Spanish Costarica"},
      {"es_do", "Spanish Dominican"},
      {"es_sv", "Spanish Elsalvador"},
      {"es_ec", "Spanish Equador"},
      {"es_gt", "Spanish Guatemala"},
      {"es_hn", "Spanish Honduras"},
      {"es_mx", "Spanish Mexico"},
      {"es_ni", "Spanish Nicaragua"},
      {"es_pa", "Spanish Panama"},
      {"es_py", "Spanish Paraguay"},
      {"es_pe", "Spanish Peru"},
      {"es_pr", "Spanish Puertorico"},
      {"es_uy", "Spanish Uruguay"},
      {"es_ve", "Spanish Venezuela"},
      {"sw_ke", "Swahili"},
      {"sv_se", "Swedish"},
      {"sv_fi", "Swedish Finland"},
      {"syr_sy", "Syriac"},
      {"ta_in", "Tamil"},
      {"tt_ru", "Tatar"},
      {"te_in", "Telegu"},
      {"tr_tr", "Turkish"},
      {"uk_ua", "Ukrainian"},
      {"ur_pk", "Urdu"},
      {"uz_cyrl_uz", "Uzbek"},
      {"uz_latn_uz", "Uzbek Latin"},
      {"vi_vn", "Vietnamese"},
      {"wa_be", "Walloon"},
      {"cy_gb", "Welsh"},
      {"xh_za", "Xhosa"},
      {"zu_za", "Zulu"},
      {"fr", "fr_fr"},
      {"de", "de_de"},
      {"nl", "nl_nl"},
      {"pt", "pt_pt"},
      {"it", "it_it"},
      {"es", "es_es"},
      {"sv", "sv_se"},
      {"zh", "zh_cn"},
      {"ar", "ar_eg"},
  };
  return kNames;
}

bool LookupLanguageName(std::string_view Key, std::string& Text) {
  const auto& names = LanguageNames();
  // A linear search: on equal keys the earliest row wins, and Text is left untouched when nothing
  // matches.
  auto it =
      std::find_if(names.begin(), names.end(), [&](const auto& row) { return row.first == Key; });
  if (it == names.end()) return false;
  Text.assign(it->second);
  return true;
}

bool FindLanguageName(std::string_view Code, std::string& Text) {
  // Lower-cases first because every key in the table is lower-case, so "FR_fr" finds "fr_fr".
  return LookupLanguageName(Lower(Code), Text);
}

TCountryInfo UserCountryInfo() {
  const char* locale = nullptr;
  // The first variable that is set and not empty wins: LC_ALL="" falls through to LC_MESSAGES.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      locale = v;
      break;
    }
  }
  TCountryInfo info;
  if (!locale) return info;
  std::string_view s(locale);
  // Cutting at the first '.' or '@' turns "de_DE.UTF-8@euro" into "de_DE"; with neither present,
  // find_first_of gives npos and substr keeps the whole string.
  s = s.substr(0, s.find_first_of(".@"));  // drop the code set and the modifier
  size_t p = s.find('_');
  // Locales without "_", such as "C" or "POSIX", give both parts empty.
  if (p == std::string_view::npos) return info;
  std::string_view lang = s.substr(0, p), country = s.substr(p + 1);
  // Codes of any other length, such as "kok_IN", are rejected as a whole, so both parts stay
  // empty.
  if (!TwoLetters(lang) || !TwoLetters(country)) return info;
  // The letters keep their case ("FR" stays upper-case); toString lower-cases them.
  info.lang = {lang[0], lang[1]};
  info.country = {country[0], country[1]};
  // The comparison folds case, so "no_NO" and "NO_NO" both give lang "nb"; the country is kept.
  if (Lower(info.lang) == "no") info.lang = "nb";
  return info;
}

}  // namespace brivell
