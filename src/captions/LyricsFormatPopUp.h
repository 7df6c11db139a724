#pragma once

class QComboBox;

// Fills a lyrics-format pop-up with the four formats (the stored format as each item's data),
// the word in italics for the italic formats. The speakers panel and the settings window both
// use it.
void populateLyricsFormatPopUp(QComboBox* popUp);
