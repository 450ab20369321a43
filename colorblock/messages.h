// The messages of the file layer, as their table (base/messages.h): the
// lines of the open and of the save, the reasons a refusal keeps, and the
// words before a system error's. The code prints them from here alone.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/messages.h"

namespace colorblock {

enum class Msg {
    CannotOpen,
    EofReached,
    SeekErrorInTarn,
    SeekError,
    NoneInFolder,
    ADirectory,
    AFifo,
    ASocket,
    ADevice,
    Neither,
    UnknownBuild,
    BlockNotWhole,
    NotSaved,
    NoLongerWhole,
    ChangedOnDisk,
    RemovedOrReplaced,
    NotPositionedAtBlock,
    NotPositionedAtBuild,
    NotExamined,
    ReadError,
    InUseBy,
    KeptLocked,
    NotLocked,
    WriteErrorNotSaved,
    WriteErrorDamaged,
    SyncError,
    CloseError,
    DeviceInUse,
    DeviceInUseBy,
    DeviceHeldExclusively,
    DeviceReadOnly,
    NotExaminedFor,
    NotOpenedForWriting,
    Count
};

inline constexpr messages::Row<Msg> kMessages[] = {
    // The open's lines, as the design prints them.
    {Msg::CannotOpen, "cannot open TARN.EXE file\n"},
    {Msg::EofReached, "eof reached\n"},
    {Msg::SeekErrorInTarn, "seek error in TARN.EXE\n"},
    {Msg::SeekError, "  seek error\n"},
    // After "huemark: DIR: " when a folder searched holds no TARN.EXE, or
    // "huemark: PATH: " for the name there that is no file.
    {Msg::NoneInFolder, "no file named TARN.EXE in this folder, in any spelling"},
    {Msg::ADirectory, "a directory, not a file"},
    {Msg::AFifo, "a FIFO, not a file"},
    {Msg::ASocket, "a socket, not a file"},
    {Msg::ADevice, "a device, not a file"},
    // Why a block read cannot be used, after "TARN.EXE not saved: " or "huemark: PATH: ".
    {Msg::Neither, "neither a Tarn executable nor a disk image Huemark reads"},
    {Msg::UnknownBuild, "the build of Tarn was not recognized"},
    {Msg::BlockNotWhole, "its color block could not be read whole"},
    // A save refused: the line's start, then its reason.
    {Msg::NotSaved, "TARN.EXE not saved: {reason}\n"},
    {Msg::NoLongerWhole, "it no longer holds the whole color block"},
    {Msg::ChangedOnDisk, "it was changed on disk since Huemark read it"},
    {Msg::RemovedOrReplaced, "it was removed or replaced since Huemark opened it"},
    {Msg::NotPositionedAtBlock, "it could not be positioned at its color block"},
    {Msg::NotPositionedAtBuild, "it could not be positioned where its build was recognized"},
    {Msg::NotExamined, "it could not be examined"},
    {Msg::ReadError, "read error"},
    {Msg::InUseBy, "the image is in use by {PROGRAM}"},
    {Msg::KeptLocked, "another program keeps it locked"},
    {Msg::NotLocked, "it could not be locked"},
    // A save that failed, before ": " and the system's reason.
    {Msg::WriteErrorNotSaved, "TARN.EXE not saved: write error"},
    {Msg::WriteErrorDamaged, "error writing TARN.EXE, its color block may be damaged"},
    {Msg::SyncError, "error syncing TARN.EXE"},
    {Msg::CloseError, "error closing TARN.EXE"},
    // A save on a block device refused, after "TARN.EXE not saved: ".
    {Msg::DeviceInUse, "the device is in use: {reason}"},
    {Msg::DeviceInUseBy, "the device is in use by {PROGRAM}"},
    {Msg::DeviceHeldExclusively, "the device is in use: another program has it open exclusively"},
    {Msg::DeviceReadOnly, "the device is read-only"},
    {Msg::NotExaminedFor, "it could not be examined: {reason}"},
    {Msg::NotOpenedForWriting, "it could not be opened for writing: {reason}"},
};
static_assert(messages::in_order(kMessages));

// A row's text; each is a whole literal, so .data() ends where it does.
constexpr std::string_view message(Msg id) { return kMessages[static_cast<std::size_t>(id)].text; }

}  // namespace colorblock
