/*
 * Holds the fixed tables of localisation keys by which the keyboard's texts and bitmaps are
 * fetched. Rows are found by position: the screens and the resource builder pass an index or a row
 * count as a plain number, so the order and length of a table are part of its contract. Inserting
 * or moving a row means changing those users and the sizes in the header with it.
 */
#include "Qk1000Names.h"

namespace qk1000 {

// Row 0 stands for no label: Label in the screens answers an empty text for it without a lookup.
// ComposeMenuHelp uses rows 4 and 10 by number.
const char* const kSoftKeys[12] = {"BTN_NONE",  "BTN_EXIT",  "BTN_OPEN",   "BTN_ENTER", "BTN_BACK",  "BTN_PRESET",
                                   "BTN_CLEAR", "BTN_REPLY", "BTN_CHANGE", "BTN_EMAIL", "BTN_HELP", "BTN_SAVE"};

const char* const kFixedBitmaps[4] = {"TARVELLO_LOGO_BMP", "NO_CONNECTION_BMP", "CALCULATOR_BMP", "HOURGLASS_BMP"};

const char* const kKeyBitmaps[27] = {
    "MY_VIDEOS_BMP",      "MY_MUSIC_BMP",        "MY_PICTURES_BMP", "STATUS_BMP",       "WEBCAM_BMP",
    "MESSENGER_BMP",      "EMAIL_BMP",           "STANDBY_BMP",     "MEDIA_BMP",        "PERCENT_BMP",
    "MUTE_BMP",           "STOP_BMP",            "PLAYPAUSE_BMP",   "PREVIOUSREWIND_BMP", "NEXTFASTFORWARD_BMP",
    "HELP_BMP",           "DOCUMENT_BMP",        "SPREADSHEET_BMP", "PRESENTATION_BMP", "UNDO_BMP",
    "REDO_BMP",           "PRINT_BMP",           "SAVE_BMP",        "KEENKEYA_BMP",     "KEENKEYB_BMP",
    "KEENKEYC_BMP",       "KEENKEYD_BMP"};

// Row i goes to byte 16 × i with the width in row i of kSlots in cVIPStrings::BuildTexts, so the
// two tables change together; row 9 gets its arrows there by number.
const char* const kVipTexts[12] = {"VIP_CONNECTING",       "VIP_CONNECTED",          "VIP_NOCONNECTION_LINE1",
                                   "VIP_NOCONNECTION_LINE2", "VIP_KEENCALCULATOR_LINE1", "VIP_KEENCALCULATOR_LINE2",
                                   "VIP_PLEASEWAIT_LINE1", "VIP_PLEASEWAIT_LINE2",   "VIP_PASSKEY",
                                   "VIP_MENU",             "VIP_VOLUME",             "VIP_ZOOM"};

const char* const kMonths[12] = {"VIP_JAN", "VIP_FEB", "VIP_MAR", "VIP_APR", "VIP_MAY", "VIP_JUN",
                                 "VIP_JUL", "VIP_AUG", "VIP_SEP", "VIP_OCT", "VIP_NOV", "VIP_DEC"};

// Three bitmaps serve two rows each (play and pause, previous and rewind, next and fast forward),
// so 30 rows need the 27 bitmaps above.
const qk::KeyFeedbackRow kKeyFeedback[30] = {
    {"MY_VIDEOS_BMP", "KFB_MY_VIDEOS", nullptr},
    {"MY_MUSIC_BMP", "KFB_MY_MUSIC", nullptr},
    {"MY_PICTURES_BMP", "KFB_MY_PICTURES", nullptr},
    {"STATUS_BMP", "KFB_STATUS", nullptr},
    {"WEBCAM_BMP", "KFB_WEBCAM", nullptr},
    {"MESSENGER_BMP", "KFB_MESSENGER", nullptr},
    {"EMAIL_BMP", "KFB_EMAIL", nullptr},
    {"STANDBY_BMP", "KFB_STANDBY", nullptr},
    {"MEDIA_BMP", "KFB_MEDIA", nullptr},
    {"PERCENT_BMP", "KFB_HUNDEREDPERCENT", nullptr},
    {"MUTE_BMP", "KFB_MUTE", nullptr},
    {"STOP_BMP", "KFB_STOP", nullptr},
    {"PLAYPAUSE_BMP", "KFB_PLAY", nullptr},
    {"PLAYPAUSE_BMP", "KFB_PAUSE", nullptr},
    {"PREVIOUSREWIND_BMP", "KFB_PREVIOUS", nullptr},
    {"NEXTFASTFORWARD_BMP", "KFB_NEXT", nullptr},
    {"PREVIOUSREWIND_BMP", "KFB_REWIND", nullptr},
    {"NEXTFASTFORWARD_BMP", "KFB_FF", nullptr},
    {"HELP_BMP", "KFB_HELP", nullptr},
    {"DOCUMENT_BMP", "KFB_DOCUMENTS", nullptr},
    {"SPREADSHEET_BMP", "KFB_SPREADSHEETS", nullptr},
    {"PRESENTATION_BMP", "KFB_POWERPOINT", nullptr},
    {"UNDO_BMP", "KFB_UNDO", nullptr},
    {"REDO_BMP", "KFB_REDO", nullptr},
    {"PRINT_BMP", "KFB_PRINT", nullptr},
    {"SAVE_BMP", "KFB_SAVE", nullptr},
    {"KEENKEYA_BMP", "KFB_KEENKEYA", nullptr},
    {"KEENKEYB_BMP", "KFB_KEENKEYB", nullptr},
    {"KEENKEYC_BMP", "KFB_KEENKEYC", nullptr},
    {"KEENKEYD_BMP", "KFB_KEENKEYD", nullptr},
};

// The keys run from kKeenkeyFirst (589880) to kKeenkeyLast (589883), and row i has the glyphs 0x10
// + 2i and 0x11 + 2i.
const KeenkeyRow kKeenkeys[4] = {{0x90038, "IDS_KEENKEYA", {0x10, 0x11}},
                                 {0x90039, "IDS_KEENKEYB", {0x12, 0x13}},
                                 {0x9003A, "IDS_KEENKEYC", {0x14, 0x15}},
                                 {0x9003B, "IDS_KEENKEYD", {0x16, 0x17}}};

}  // namespace qk1000
