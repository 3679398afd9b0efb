#pragma once

// dFileInfo: the File Info dialog: the lesson file's path, its title, subtitle, copyright and
// song text, and its number of stages. Shows only; nothing changes. UI thread.

#include "framework/Dialog.h"

#include <string>

class dFileInfo : public fw::Dialog {
public:
    dFileInfo();

    std::string m_fileName;
    std::string m_title;
    std::string m_subTitle;
    std::string m_copyright;
    std::string m_songText;
    std::string m_stagesText; // "%d Stage" or "%d Stages"

    bool OnInitDialog() override;
    void DoDataExchange(fw::DataExchange& dx) override;
};
