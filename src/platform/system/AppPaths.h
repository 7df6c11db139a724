#pragma once

#include <QString>

// Where the application keeps its files. Everything lives under one data folder
// (the platform's application data location, or NIVORA_DATA_DIR when set, which tests use), which
// only its owner may enter: its folders are made 0700 and its files 0600 (PrivateFiles).
namespace AppPaths {

QString dataFolder();             // created on first use
QString settingsFile();           // user defaults
QString cacheFolder(const QString& name);  // a named subfolder of the data folder, created
// Where the application's own resources (placeholder movies, images, settings it ships) live.
QString resourceFolder();

}  // namespace AppPaths
