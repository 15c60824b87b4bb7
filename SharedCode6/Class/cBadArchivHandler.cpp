/*
 * Records archive problems in separate lists (skipped files, bad checksums, incomplete or non-zip
 * archives) and sets one error-seen flag. HasError reports that flag, and ReportErrors needs it
 * before it says anything. Bad-checksum entries are named through the archive reference when one
 * is set, otherwise by IndexText.
 */
#include "SharedCode6/Class/cBadArchivHandler.h"

#include "SharedCode6/Class/cHostIntf.h"
#include "platform/core/InternalCheck.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"

// Only the lists are emptied. errorSeen_ stays set, so HasError stays true and ReportErrors still
// shows its heading; a full reset takes a new object, as ResetArchiveErrors does.
void TcBadArchivHandler::Clear() {
    skipped_.clear();
    notFound_.clear();
    badCrc_.clear();
    incomplete_.clear();
}

void TcBadArchivHandler::DoSkippingFile(const std::string& fileName, TSkipReason reason) {
    // Open and Create each get their own suffix; any other reason gets the general one.
    const char* why = reason == TSkipReason::Open ? " - помилка при спробі відкрити."
                      : reason == TSkipReason::Create ? " - помилка при створенні."
                                                      : " - інша помилка.";
    skipped_.push_back(fileName + why);
    errorSeen_ = true;
}

std::string TcBadArchivHandler::IndexText(uint64_t index) {
    return pr::text::Format("Помилка в файлі архіву з індексом %d", {index});
}

void TcBadArchivHandler::DoBadCRC(uint64_t index) {
    std::string name;
    // With a reference, the owner supplies the entry's name; without one, the entry is named by
    // its index text.
    if (reference_)
        reference_->GetArchivFileName(index, name);
    else
        name = IndexText(index);
    badCrc_.push_back(name);
    errorSeen_ = true;
}

void TcBadArchivHandler::DoInCompleteZip(TIncompleteZipMode mode) {
    switch (mode) {
    case TIncompleteZipMode::MissingParts:
        incomplete_.push_back("Не знайдено всіх файлів архіву");
        break;
    case TIncompleteZipMode::Damaged:
        incomplete_.push_back("Файл архіву неповний");
        break;
    case TIncompleteZipMode::NotZip:
        incomplete_.push_back("Файл архіву має не zip-формат");
        break;
    default:
        // A mode outside the three enumerators fails the internal check before the flag is set.
        pr::RaiseInternalCheck("No such IncopleteZipMode in procedure TDbBackup.DoInCompleteZip");
    }
    errorSeen_ = true;
}

void TcBadArchivHandler::ReportErrors(IApplicationParams& params) const {
    if (!errorSeen_)
        return;
    // The message always begins with the general heading. Each list adds its heading and its items
    // as comma text only when it is not empty, in the fixed order skipped, not found, bad
    // checksum, incomplete.
    std::string message = "Помилка при створенні архівного файлу";
    const std::pair<const char*, const std::vector<std::string>*> lists[] = {
        {"\r\nПропущені файли:\r\n", &skipped_},
        {"\r\nНе знайдені файли:\r\n", &notFound_},
        {"\r\nНевірна контрольна сума:\r\n", &badCrc_},
        {"\r\nНесподіваний кінець файла:\r\n", &incomplete_}};
    for (const auto& [heading, items] : lists)
        if (!items->empty())
            message += heading + pr::text::CommaText(*items);
    params.ShowError(message);
}
