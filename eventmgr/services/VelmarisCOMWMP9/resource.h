#pragma once
#define IDS_PROJNAME 100
#define IDR_APPID 101
#define IDR_VELMARISCOM 102
