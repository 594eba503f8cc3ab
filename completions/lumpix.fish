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

set -l commands convert fix view info list palette init
complete -c lumpix -f
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a convert -d 'pictures into another format'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a fix -d 'the colours of a PCX or PNG to the game palette'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a view -d 'show one picture until a key'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a info -d 'one line a picture'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a list -d 'one line a member of a .pak or .wad'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a palette -d 'a palette in another form'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -a init -d 'write quakepal.pal and header.dat'
complete -c lumpix -n "not __fish_seen_subcommand_from $commands" -l version -d 'the version and what was built in'

# What each command takes, as `lumpix COMMAND --help` lists it.
complete -c lumpix -n "__fish_seen_subcommand_from convert view info" -a '(__lumpix_files lmp pcx png)'
complete -c lumpix -n "__fish_seen_subcommand_from fix" -a '(__lumpix_files pcx png)'
complete -c lumpix -n "__fish_seen_subcommand_from list" -a '(__lumpix_files)'
complete -c lumpix -n "__fish_seen_subcommand_from palette" -a '(__lumpix_files pal lmp pcx png gpl act)'
complete -c lumpix -n "__fish_seen_subcommand_from init" -a '(__fish_complete_directories)'

complete -c lumpix -s h -l help -d 'the usage of the command and the options it takes'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix view info init" -s p -l palette -x -a '(__lumpix_files pal lmp pcx png gpl act)' -d 'the game palette'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix view info palette init" -l levels -x -a '6 8' -d 'the levels of a raw palette'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix" -l header -x -a '(__lumpix_files dat pcx)' -d 'the PCX template'
complete -c lumpix -n "__fish_seen_subcommand_from convert" -s t -l to -x -a 'lmp pcx png' -d 'the format of every output'
complete -c lumpix -n "__fish_seen_subcommand_from palette" -s t -l to -x -a 'raw6 raw8 gpl jasc act png' -d 'the form of OUT'
complete -c lumpix -n "__fish_seen_subcommand_from convert" -s d -l dir -x -a '(__fish_complete_directories)' -d 'where the outputs go'
complete -c lumpix -n "__fish_seen_subcommand_from fix" -s o -l output -r -F -d 'write the one picture fixed to OUT'
complete -c lumpix -n "__fish_seen_subcommand_from convert" -l fix -d 'fix colours on the way'
complete -c lumpix -n "__fish_seen_subcommand_from convert view" -l keep-indices -d 'the indices of a PCX or PNG as they are'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix" -s b -l no-fullbrights -d 'keep the fix off colours 224-255'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix" -l transparent -d '255 is the hole of the game'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix" -l dither -d 'spread the error of each pixel to its neighbours'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix palette init" -s f -l force -d 'replace outputs and backups that exist'
complete -c lumpix -n "__fish_seen_subcommand_from fix" -l no-backup -d 'keep no NAME.pcx.bak'
complete -c lumpix -n "__fish_seen_subcommand_from list" -l names -d 'each name alone, ending in a zero byte'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix info" -s j -l jobs -x -d 'pictures worked on at once'
complete -c lumpix -n "__fish_seen_subcommand_from convert fix info" -s q -l quiet -d 'no progress bar'
