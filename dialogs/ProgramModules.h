#pragma once
// The processing modules this program registers while it starts, before its main
// window exists: the data selection "QmDataSenkaku", and the framework's data
// communication "QmDataTusin" and web menu "WebMenuL", which this program does not carry.

void RegisterProgramModules();
