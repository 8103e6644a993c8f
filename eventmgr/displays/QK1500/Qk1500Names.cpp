#include "Qk1500Names.h"

#include <cwchar>

namespace qk1500 {

const char* const kSoftKeys[12] = {"BTN_NONE",  "BTN_EXIT",  "BTN_OPEN",   "BTN_ENTER", "BTN_BACK",  "BTN_PRESET",
                                   "BTN_CLEAR", "BTN_REPLY", "BTN_CHANGE", "BTN_EMAIL", "BTN_HELP", "BTN_SAVE"};

const char* const kFixedBitmaps[9] = {"FREE0_BMP", "NO_CONNECTION_BMP", "CALCULATOR_BMP", "HOURGLASS_BMP", "FREE4_BMP",
                                      "FREE5_BMP", "FREE6_BMP",         "FREE7_BMP",      "FREE8_BMP"};

const char* const kKeyBitmaps[44] = {
    "FLIP3D_BMP",  "PHOTOGALLERY_BMP", "GADGETS_BMP",   "FREE12_BMP",         "FREE13_BMP",          "FREE14_BMP",
    "FREE15_BMP",  "STANDBY_BMP",      "MEDIA_BMP",     "PERCENT_BMP",        "FREE19_BMP",          "FREE20_BMP",
    "PLAYPAUSE_BMP", "PREVIOUSREWIND_BMP", "NEXTFASTFORWARD_BMP", "DOCUMENT_BMP", "SPREADSHEET_BMP", "PRESENTATION_BMP",
    "CALENDAR_BMP", "INTERNET_BMP",    "MESSENGER_BMP", "EMAIL_BMP",          "SEARCHWEB_BMP",       "KEENKEYA_BMP",
    "KEENKEYB_BMP", "KEENKEYC_BMP",    "KEENKEYD_BMP",  "C0_BMP",             "C1_BMP",              "C2_BMP",
    "C3_BMP",      "C4_BMP",           "C5_BMP",        "C6_BMP",             "C7_BMP",              "C8_BMP",
    "C9_BMP",      "CENTI_BMP",        "FAREN_BMP",     "SPACE_BMP",          "COLON_BMP",           "COMMA_BMP",
    "AM_BMP",      "PM_BMP"};

const char* const kVipTexts[9] = {"VIP_CONNECTING",       "VIP_CONNECTED",        "VIP_NOCONNECTION_LINE1",
                                  "VIP_NOCONNECTION_LINE2", "VIP_PLEASEWAIT_LINE1", "VIP_PLEASEWAIT_LINE2",
                                  "VIP_PASSKEY",          "VIP_VOLUME",           "VIP_ZOOM"};

const char* const kVipTexts2[7] = {"VIP_KEENCALCULATOR", "VIP_NOTIMEDATE", "VIP_NOMEDIA", "VIP_TEMPERATURE",
                                   "VIP_NOFAVORITES",    "VIP_KEYCOUNTER", "VIP_NOINBOX"};

const char* const kMonths[12] = {"VIP_JAN", "VIP_FEB", "VIP_MAR", "VIP_APR", "VIP_MAY", "VIP_JUN",
                                 "VIP_JUL", "VIP_AUG", "VIP_SEP", "VIP_OCT", "VIP_NOV", "VIP_DEC"};

const qk::KeyFeedbackRow kKeyFeedback[30] = {
    {"FLIP3D_BMP", "KFB_FLIP3D", "KFB_BLANK"},
    {"PHOTOGALLERY_BMP", "KFB_PHOTOGALLERY_0", "KFB_PHOTOGALLERY_1"},
    {"GADGETS_BMP", "KFB_GADGETS", "KFB_BLANK"},
    {"FREE0_BMP", "KFB_BLANK", "KFB_BLANK"},
    {"FREE0_BMP", "KFB_BLANK", "KFB_BLANK"},
    {"FREE0_BMP", "KFB_BLANK", "KFB_BLANK"},
    {"FREE0_BMP", "KFB_BLANK", "KFB_BLANK"},
    {"STANDBY_BMP", "KFB_STANDBY", "KFB_BLANK"},
    {"MEDIA_BMP", "KFB_MEDIA", "KFB_BLANK"},
    {"PERCENT_BMP", "KFB_HUNDEREDPERCENT", "KFB_BLANK"},
    {"FREE0_BMP", "KFB_BLANK", "KFB_BLANK"},
    {"FREE0_BMP", "KFB_BLANK", "KFB_BLANK"},
    {"PLAYPAUSE_BMP", "KFB_PLAYPAUSE", "KFB_BLANK"},
    {"FREE0_BMP", "KFB_BLANK", "KFB_BLANK"},
    {"PREVIOUSREWIND_BMP", "KFB_PREVIOUS", "KFB_BLANK"},
    {"NEXTFASTFORWARD_BMP", "KFB_NEXT", "KFB_BLANK"},
    {"FREE0_BMP", "KFB_BLANK", "KFB_BLANK"},
    {"FREE0_BMP", "KFB_BLANK", "KFB_BLANK"},
    {"DOCUMENT_BMP", "KFB_DOCUMENTS", "KFB_BLANK"},
    {"SPREADSHEET_BMP", "KFB_SPREADSHEETS", "KFB_BLANK"},
    {"PRESENTATION_BMP", "KFB_POWERPOINT", "KFB_BLANK"},
    {"CALENDAR_BMP", "KFB_CALENDAR", "KFB_BLANK"},
    {"INTERNET_BMP", "KFB_INTERNET", "KFB_BLANK"},
    {"MESSENGER_BMP", "KFB_MESSENGER", "KFB_BLANK"},
    {"EMAIL_BMP", "KFB_EMAIL", "KFB_BLANK"},
    {"SEARCHWEB_BMP", "KFB_SEARCHWEB", "KFB_BLANK"},
    {"KEENKEYA_BMP", "KFB_KEENKEYA", "KFB_BLANK"},
    {"KEENKEYB_BMP", "KFB_KEENKEYB", "KFB_BLANK"},
    {"KEENKEYC_BMP", "KFB_KEENKEYC", "KFB_BLANK"},
    {"KEENKEYD_BMP", "KFB_KEENKEYD", "KFB_BLANK"},
};

const char* const kFavorites[4] = {"IDS_FAVORITEA", "IDS_FAVORITEB", "IDS_FAVORITEC", "IDS_FAVORITED"};

const char* const kCodePages[4] = {"1253", "1251", "1250", "1252"};

UINT CodePageOfTable(const wchar_t* name) {
  if (!name) return 1252;
  for (const wchar_t* page : {L"1252", L"1253", L"1251", L"1250"})
    if (wcsstr(name, page)) return static_cast<UINT>(_wtoi(page));
  return 1252;
}

}  // namespace qk1500
