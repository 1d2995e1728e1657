; The Windows setup program of OX700S and RXFlash: both programs, their message catalogues,
; the wiring diagram, the samples and the manual in one folder, Start menu entries and an
; uninstaller. It asks for the language, which both programs then start in.
;
; Built by the `setup` target of a Windows build with Qt for MinGW (packaging/windows/
; CMakeLists.txt), which defines:
;   VERSION       the version, e.g. 2.6.0
;   PROGRAMS_DIR  the folder holding OX700S.exe, RXFlash.exe, locale\ and schOX700.jpg
;   EXAMPLES_DIR  the samples (sample.md4, sample.ini, sample.s19, sample.cp4)
;   MANUAL_DIR    the manual as text (OX700S.txt, RXFlash.txt)
;   OUT_FILE      the setup program to write
;
; Silent install for tests and roll-outs:  OX700S-setup-VERSION.exe /S [/LANGUAGE=pl] [/D=C:\OX700S]
; Silent removal:                          "C:\Program Files\OX700S\Uninstall.exe" /S

; A 64-bit setup program: it runs where the programs run, and under a Wine without 32-bit
; support.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"

!define PRODUCT "OX700S"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "Software\${PRODUCT}" "InstallDir"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

!define MUI_ABORTWARNING
; The language asked first, and remembered for the uninstaller.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "Software\${PRODUCT}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"
!define MUI_LANGDLL_ALWAYSSHOW

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\OX700S.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Polish"

LangString ShortcutManual ${LANG_ENGLISH} "OX700S manual"
LangString ShortcutManual ${LANG_POLISH} "Instrukcja OX700S"
LangString ShortcutLoaderManual ${LANG_ENGLISH} "RXFlash manual"
LangString ShortcutLoaderManual ${LANG_POLISH} "Instrukcja RXFlash"
LangString ShortcutSamples ${LANG_ENGLISH} "Samples"
LangString ShortcutSamples ${LANG_POLISH} "Przykłady"
LangString ShortcutUninstall ${LANG_ENGLISH} "Uninstall OX700S"
LangString ShortcutUninstall ${LANG_POLISH} "Odinstaluj OX700S"

Var LanguageCode

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "OX700S needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  ; /LANGUAGE=pl or /LANGUAGE=en chooses without asking (a silent install asks nothing).
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LANGUAGE=" $1
  ${IfNot} ${Errors}
    ${If} $1 == "pl"
      StrCpy $LANGUAGE ${LANG_POLISH}
    ${Else}
      StrCpy $LANGUAGE ${LANG_ENGLISH}
    ${EndIf}
  ${Else}
    !insertmacro MUI_LANGDLL_DISPLAY
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Section "OX700S" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${PROGRAMS_DIR}\OX700S.exe"
  File "${PROGRAMS_DIR}\RXFlash.exe"
  File /nonfatal "${PROGRAMS_DIR}\schOX700.jpg"
  SetOutPath "$INSTDIR\locale"
  File /r "${PROGRAMS_DIR}\locale\*.*"
  SetOutPath "$INSTDIR\examples"
  File "${EXAMPLES_DIR}\*.*"
  SetOutPath "$INSTDIR\manual"
  File "${MANUAL_DIR}\*.txt"

  ; The language chosen above, in the Setup.ini of the user installing; both programs read
  ; it from there, and a later choice in the options window replaces it.
  ${If} $LANGUAGE == ${LANG_POLISH}
    StrCpy $LanguageCode "pl"
  ${Else}
    StrCpy $LanguageCode "en"
  ${EndIf}
  SetShellVarContext current
  CreateDirectory "$LOCALAPPDATA\ox700s"
  WriteINIStr "$LOCALAPPDATA\ox700s\Setup.ini" "Locale" "Language" "$LanguageCode"

  ; Start menu entries for every user.
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\OX700S.lnk" "$INSTDIR\OX700S.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\RXFlash.lnk" "$INSTDIR\RXFlash.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\$(ShortcutManual).lnk" "$INSTDIR\manual\OX700S.txt"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\$(ShortcutLoaderManual).lnk" "$INSTDIR\manual\RXFlash.txt"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\$(ShortcutSamples).lnk" "$INSTDIR\examples"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\$(ShortcutUninstall).lnk" "$INSTDIR\Uninstall.exe"

  ; The uninstaller and its entry in the system's list of programs.
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "Software\${PRODUCT}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "OX700S developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\OX700S.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Removes what the setup program put there, and nothing of the user's: Setup.ini, settings
; files, captures, reports and the history stay where they are.
Section "Uninstall"
  Delete "$INSTDIR\OX700S.exe"
  Delete "$INSTDIR\RXFlash.exe"
  Delete "$INSTDIR\schOX700.jpg"
  RMDir /r "$INSTDIR\locale"
  RMDir /r "$INSTDIR\examples"
  RMDir /r "$INSTDIR\manual"
  Delete "$INSTDIR\Uninstall.exe"
  ; Left in place when the user keeps files of their own there.
  RMDir "$INSTDIR"

  SetShellVarContext all
  RMDir /r "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\${PRODUCT}"
SectionEnd
