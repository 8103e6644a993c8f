// The maker's receiver products and firmware family codes: build settings
// beside MakerVendorId (DrvSettings.h). The values here are placeholders that
// the simulated receivers of the tests share (tests/ZEPHSIM reads this file
// when it makes their descriptions); a build for real receivers must define
// the real ones. Each line stays "#define NAME value" for that reader.
#pragma once

// Product ids, in the order of the receiver API's product table.
#ifndef QJ_PRODUCT_QJ_1
#define QJ_PRODUCT_QJ_1 0xC6A1        // receiver kind 4
#define QJ_PRODUCT_WEAVE_1 0xC6A2     // kind 2
#define QJ_PRODUCT_WEAVE_2 0xC6A3     // kind 2
#define QJ_PRODUCT_WEAVE_3 0xC6A4     // kind 2
#define QJ_PRODUCT_ORLENTA_1 0xC6A5   // kind 0, one collection
#define QJ_PRODUCT_WEAVE_4 0xC6A6     // kind 2
#define QJ_PRODUCT_EWEAVE_1 0xC6A7    // kind 3
#define QJ_PRODUCT_EWEAVE_2 0xC6A8    // kind 3
#define QJ_PRODUCT_EWEAVE_3 0xC6A9    // kind 3
#define QJ_PRODUCT_EWEAVE_4 0xC6AA    // kind 3
#define QJ_PRODUCT_GAMING_1 0xC6AB    // kind 9
#define QJ_PRODUCT_GAMING_2 0xC6AC    // kind 9
#define QJ_PRODUCT_UPDATE_1 0xC6AD    // kind 8, a receiver in update mode
#define QJ_PRODUCT_UPDATE_2 0xC6AE    // kind 8
#define QJ_PRODUCT_UPDATE_3 0xC6AF    // kind 8
#endif

// The three-letter family codes of the firmware packages: the prefix of
// firmware version texts of receivers, mice and keyboards.
#ifndef QJ_FAMILY_RECEIVER
#define QJ_FAMILY_RECEIVER "RQR"
#define QJ_FAMILY_MOUSE "MQR"
#define QJ_FAMILY_KEYBOARD "KQR"
#endif

// The three ASCII characters a paired device's firmware expects before it
// enters its update mode: protocol 1.0 in register 0xF0, protocol 2.0 as
// the parameters of its update feature's function 0. Placeholders, as the
// products above: a build for real devices needs the devices' own words.
#ifndef QJ_UPDATE_KEY_10
#define QJ_UPDATE_KEY_10 "DFU"
#define QJ_UPDATE_KEY_20 "UPD"
#endif

// A receiver's update-lite words in its register 0xF0: two letters and a
// device index enter the mode for that paired device (index 0x75: wait for
// a device in recovery mode), three letters leave it. Placeholders, as
// above.
#ifndef QJ_LITE_ENTER
#define QJ_LITE_ENTER "UL"
#define QJ_LITE_LEAVE "APP"
#endif
