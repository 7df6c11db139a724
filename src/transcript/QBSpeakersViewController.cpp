#include "QBSpeakersViewController.h"

#include "moc_QBSpeakersViewController.cpp"
