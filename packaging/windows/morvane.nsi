; The installer of Morvane for Windows 10 and 11 (x86-64), made by scripts/package windows:
;   makensis -DVERSION=3.0.0.2 -DDEPLOY=<folder of the program> -DICON=<morvane.ico>
;            -DOUTFILE=<installer> morvane.nsi
; It installs the program folder into Program Files, a Start-menu entry with the icon, the
; uninstaller and the entry of «Программы и компоненты». The administrator's settings file goes to
; %ProgramData%\Morvane\morvane.ini, the file every user's settings lie over; a silent install
; takes it from the command line:
;   morvane-setup-3.0.0.2.exe /S /SETTINGS=C:\path\morvane.ini
; An interactive install keeps a settings file that is there already.
Unicode true
; A 64-bit installer: the program is 64-bit, and a 32-bit installer would see the 32-bit views of
; the file system and the registry.
Target amd64-unicode

!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "АРМ эксперта муниципального этапа"
!define PUBLISHER "Образовательный центр «Талвир»"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvane"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Morvane"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка: ${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "© ${PUBLISHER}"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Settings

; The subfolders of the program folder: Qt's plugins and translations.
!macro PluginFolders command option
    ${command} ${option} "$INSTDIR\platforms"
    ${command} ${option} "$INSTDIR\sqldrivers"
    ${command} ${option} "$INSTDIR\styles"
    ${command} ${option} "$INSTDIR\imageformats"
    ${command} ${option} "$INSTDIR\tls"
    ${command} ${option} "$INSTDIR\translations"
!macroend

Function .onInit
    SetShellVarContext all
    SetRegView 64
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/SETTINGS=" $Settings
    ${If} ${Errors}
        StrCpy $Settings ""
    ${ElseIf} $Settings != ""
    ${AndIfNot} ${FileExists} $Settings
        MessageBox MB_ICONSTOP "Файл настроек $Settings не найден." /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
FunctionEnd

Section "Install"
    SetOutPath "$INSTDIR"
    File /r "${DEPLOY}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The administrator's settings, for every user of the computer.
    ${If} $Settings != ""
        CreateDirectory "$APPDATA\Morvane"
        CopyFiles /SILENT "$Settings" "$APPDATA\Morvane\morvane.ini"
        ${If} ${Errors}
            MessageBox MB_ICONSTOP "Не удалось записать $APPDATA\Morvane\morvane.ini." /SD IDOK
            SetErrorLevel 2
            Abort
        ${EndIf}
    ${EndIf}

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\morvane.exe" "" "$INSTDIR\morvane.exe" 0 \
        SW_SHOWMAXIMIZED "" "${PRODUCT}"

    ; The entry of «Программы и компоненты».
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\morvane.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
    SetShellVarContext all
    SetRegView 64
FunctionEnd

; What the install put there, and nothing else: protocols saved beside the program stay, and so
; does the folder holding them. The administrator's settings file stays too, for a new install.
Section "Uninstall"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\*.exe"
    Delete "$INSTDIR\*.dll"
    !insertmacro PluginFolders RMDir /r
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
