# fish completion for lumpix: its commands, each command's options and their
# values, the files each command takes, and after ARCHIVE: the members of the
# archive, as `lumpix list --names ARCHIVE` gives them.

# Files of the extensions given (any case), archives and folders; after
# ARCHIVE: the archive's members, each name read up to its zero byte.
function __lumpix_files
    set -l token (commandline -ct)
    set -l archive (string split -m 1 : -- $token)[1]
    if string match -q -- '*:*' $token; and test -f "$archive"
        for name in (command lumpix list --names -- $archive 2>/dev/null | string split0)
            printf '%s:%s\n' $archive $name
        end
        return
    end
    set -l folder (string replace -r -- '[^/]*$' '' $token)
    set -l extensions (string join '|' $argv pak wad)
    for file in $folder*
        if test -d $file
            printf '%s/\n' $file
        else if string match -qir -- "\.($extensions)\$" $file
            printf '%s\n' $file
        end
    end
end

# WAD files (any case) and folders: what wad writes, what remip reads.
function __lumpix_wads
    set -l folder (string replace -r -- '[^/]*$' '' (commandline -ct))
    for file in $folder*
        if test -d $file
            printf '%s/\n' $file
        else if string match -qi -- '*.wad' $file
            printf '%s\n' $file
        end
    end
end

# Whether no file has been given yet after the command: wad's first file is
# the WAD it writes. Options' values are no files.
function __lumpix_no_file_yet
    set -l words (commandline -opc)
    set -l skip 0
    for word in $words[3..-1]
        if test $skip = 1
            set skip 0
            continue
        end
        switch $word
            case -p --palette --levels --header -t --to -d --dir -o --output -j --jobs --cell --columns --by
                set skip 1
            case '-*'
            case '*'
                return 1
        end
    end
    return 0
end

set -l commands convert fix view info list palette init wad remip sheet
complete -c lumpix -f
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a convert -d 'pictures into another format'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a fix -d 'the colours of a PCX or PNG to the game palette'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a view -d 'show pictures one at a time'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a info -d 'one line a picture'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a list -d 'one line a member of a .pak or .wad'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a palette -d 'a palette in another form'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a init -d 'write quakepal.pal and header.dat'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a wad -d 'pictures and folders of them into one WAD'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a remip -d 'the smaller levels of the textures of a WAD made again'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a sheet -d 'every picture on one contact sheet'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -l version -d 'the version and what was built in'

# What each command takes, as `lumpix COMMAND --help` lists it.
complete -c lumpix -n "__fish_seen_subcommand_from convert view info" -a '(__lumpix_files lmp pcx png wal bsp mdl spr)'
complete -c lumpix -n "__fish_seen_subcommand_from fix" -a '(__lumpix_files pcx png)'
complete -c lumpix -n "__fish_seen_subcommand_from list" -a '(__lumpix_files bsp mdl spr wal)'
complete -c lumpix -n "__fish_seen_subcommand_from palette" -a '(__lumpix_files pal lmp pcx png gpl act)'
complete -c lumpix -n "__fish_seen_subcommand_from init" -a '(__fish_complete_directories)'
complete -c lumpix -n "__fish_seen_subcommand_from wad; and __lumpix_no_file_yet" -a '(__lumpix_wads)'
complete -c lumpix -n "__fish_seen_subcommand_from wad; and not __lumpix_no_file_yet" -a '(__lumpix_files lmp pcx png wal bsp mdl spr)'
complete -c lumpix -n "__fish_seen_subcommand_from remip" -a '(__lumpix_wads)'
complete -c lumpix -n "__fish_seen_subcommand_from sheet" -a '(__lumpix_files lmp pcx png wal bsp mdl spr)'

complete -c lumpix -s h -l help -d 'the usage of the command and the options it takes'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix view info init wad remip sheet" -s p -l palette -x -a '(__lumpix_files pal lmp pcx png gpl act)' -d 'the game palette'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix view info palette init wad remip sheet" -l levels -x -a '6 8' -d 'the levels of a raw palette'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix" -l header -x -a '(__lumpix_files dat pcx)' -d 'the PCX template'
complete -c lumpix -n "__fish_seen_subcommand_from convert" -s t -l to -x -a 'lmp pcx png' -d 'the format of every output'
complete -c lumpix -n "__fish_seen_subcommand_from palette" -s t -l to -x -a 'raw6 raw8 gpl jasc act png' -d 'the form of OUT'
complete -c lumpix -n "__fish_seen_subcommand_from convert" -s d -l dir -x -a '(__fish_complete_directories)' -d 'where the outputs go'
complete -c lumpix -n "__fish_seen_subcommand_from fix" -s o -l output -r -F -d 'write the one picture fixed to OUT'
complete -c lumpix -n "__fish_seen_subcommand_from remip" -s o -l output -x -a '(__lumpix_wads)' -d 'the WAD made'
complete -c lumpix -n "__fish_seen_subcommand_from sheet" -s o -l output -r -F -d 'the sheet'
complete -c lumpix -n "__fish_seen_subcommand_from convert" -l fix -d 'fix colours on the way'
complete -c lumpix -n "__fish_seen_subcommand_from convert view" -l keep-indices -d 'the indices of a PCX or PNG as they are'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix" -s b -l no-fullbrights -d 'keep the fix off colours 224-255'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix" -l transparent -d '255 is the hole of the game'
complete -c lumpix -n "__fish_seen_subcommand_from sheet" -l transparent -d 'squares of grey under colour 255'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix wad remip" -l dither -d 'spread the error of each pixel to its neighbours'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix palette init wad remip sheet" -s f -l force -d 'replace outputs and backups that exist'
complete -c lumpix -n "__fish_seen_subcommand_from fix" -l no-backup -d 'keep no NAME.pcx.bak'
complete -c lumpix -n "__fish_seen_subcommand_from list" -l names -d 'each name alone, ending in a zero byte'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix info wad sheet" -s j -l jobs -x -d 'pictures worked on at once'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix info wad sheet" -s q -l quiet -d 'no progress bar'
complete -c lumpix -n "__fish_seen_subcommand_from convert" -l mips -d 'the smaller levels of a texture too'
complete -c lumpix -n "__fish_seen_subcommand_from convert" -l masks -d 'the Full Brights of a texture as NAME_glow.png'
complete -c lumpix -n "__fish_seen_subcommand_from wad" -s r -l recursive -d 'the pictures of the folders below too'
complete -c lumpix -n "__fish_seen_subcommand_from wad" -l pictures -d 'picture lumps, not textures'
complete -c lumpix -n "__fish_seen_subcommand_from wad" -l palette-lump -d 'the palette as a lump named palette too'
complete -c lumpix -n "__fish_seen_subcommand_from wad" -l fullbrights -d 'matched texture pixels may be Full Bright'
complete -c lumpix -n "__fish_seen_subcommand_from wad" -l star-prefix -d 'a picture named star_NAME is the texture *NAME'
complete -c lumpix -n "__fish_seen_subcommand_from wad" -l remip -d 'the smaller levels of a texture from a WAD made again'
complete -c lumpix -n "__fish_seen_subcommand_from sheet" -l cell -x -d 'cells of N pixels a side'
complete -c lumpix -n "__fish_seen_subcommand_from sheet" -l columns -x -d 'N cells a row'
complete -c lumpix -n "__fish_seen_subcommand_from sheet" -l by -x -a 'name size' -d 'the order of the cells'
complete -c lumpix -n "__fish_seen_subcommand_from sheet" -l mark-fullbrights -d 'the Full Brights in magenta, 255 in cyan'
